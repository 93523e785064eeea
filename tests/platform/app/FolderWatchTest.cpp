// FolderWatch: every kind of change at or above the folder is heard, quiet
// is answered as such, and a forked child never trusts its parent's watch.
#include "FolderWatch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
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

} // namespace
