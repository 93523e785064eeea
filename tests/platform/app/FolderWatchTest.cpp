// FolderWatch: every kind of change at or above the folder is heard, quiet
// is answered as such, a forked child never trusts its parent's watch, and
// its end leaves nothing behind.
#include "FolderWatch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using wellkit::FolderWatch;
using wellkit::test::TempDir;
using wellkit::test::write_file;

TEST(FolderWatch, HearsEveryChangeAtOrAboveTheFolderAndNothingElse)
{
	struct Case {
		const char* what;
		std::function<bool(const std::string& top, const std::string& folder)> change;
	};
	const Case cases[] = {
	    {"a file made", [](auto&, auto& f) { return write_file(f + "/new", "x"); }},
	    {"a file written in place",
	     [](auto&, auto& f) {
		     int fd = open((f + "/store").c_str(), O_WRONLY | O_APPEND);
		     bool ok = fd >= 0 && write(fd, "y", 1) == 1;
		     return close(fd) == 0 && ok;
	     }},
	    {"a file renamed over another",
	     [](auto&, auto& f) {
		     return write_file(f + "/tmp", "z") &&
		            rename((f + "/tmp").c_str(), (f + "/store").c_str()) == 0;
	     }},
	    {"a file removed", [](auto&, auto& f) { return unlink((f + "/store").c_str()) == 0; }},
	    {"a file's mode changed",
	     [](auto&, auto& f) { return chmod((f + "/store").c_str(), 0600) == 0; }},
	    {"the folder moved away",
	     [](auto& t, auto& f) { return rename(f.c_str(), (t + "/elsewhere").c_str()) == 0; }},
	    {"a folder above it moved away",
	     [](auto& t, auto&) { return rename((t + "/a").c_str(), (t + "/a-moved").c_str()) == 0; }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir dir;
		ASSERT_TRUE(dir.ok());
		const std::string top = dir.path();
		const std::string folder = top + "/a/b";
		ASSERT_EQ(mkdir((top + "/a").c_str(), 0700), 0);
		ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
		ASSERT_TRUE(write_file(folder + "/store", "old"));
		ASSERT_TRUE(write_file(top + "/beside", "old"));

		FolderWatch watch(folder);
		ASSERT_TRUE(watch.active());
		EXPECT_TRUE(watch.changed()) << "the first answer";
		EXPECT_FALSE(watch.changed()) << "nothing happened";
		// Reading the folder and changing things beside it is not a change.
		ASSERT_TRUE(write_file(top + "/beside", "new"));
		struct stat st;
		ASSERT_EQ(stat((folder + "/store").c_str(), &st), 0);
		EXPECT_FALSE(watch.changed()) << "a change beside the folder";

		ASSERT_TRUE(c.change(top, folder));
		EXPECT_TRUE(watch.changed());
	}
}

TEST(FolderWatch, AForkedChildAlwaysLooksForItself)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	FolderWatch watch(dir.path());
	ASSERT_TRUE(watch.changed());
	ASSERT_FALSE(watch.changed());
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
		_exit(!watch.active() && watch.changed() && watch.changed() ? 0 : 1);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// The parent's watch still answers, and its events were not taken.
	EXPECT_TRUE(watch.active());
	EXPECT_FALSE(watch.changed());
}

// The watch's descriptor is given up through a process of its own (so that
// nothing here waits for the kernel to free the watches): that process is
// no child left behind, running or unreaped, and holds none of this
// process's other descriptors, such as the write end of a pipe that a
// reader waits to see closed.
TEST(FolderWatch, GivenUpItLeavesNoChildAndHoldsNoOtherDescriptor)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	int pipe_fds[2];
	ASSERT_EQ(pipe(pipe_fds), 0);
	for (int round = 0; round < 3; round++) {
		FolderWatch watch(dir.path());
		ASSERT_TRUE(watch.active());
		EXPECT_TRUE(watch.changed());
	}
	errno = 0;
	EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
	EXPECT_EQ(errno, ECHILD);
	close(pipe_fds[1]);
	pollfd end = {pipe_fds[0], POLLIN, 0};
	EXPECT_EQ(poll(&end, 1, 0), 1) << "another process still holds the pipe";
	char byte;
	EXPECT_EQ(read(pipe_fds[0], &byte, 1), 0);
	close(pipe_fds[0]);
}

} // namespace
