// The host-call wrappers: whole reads and writes and exact reads through
// a pipe, folder chains and their modes, atomic replacement and its
// failures, names longer than the first buffer, and the descriptor's one
// owner.
#include <gtest/gtest.h>

#include <SystemCalls.h>
#include <UniqueFd.h>

#include "TempDir.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using wellkit::test::TempDir;

// Sets the umask for one test, so that exact modes show.
class ScopedUmask {
public:
	explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
	~ScopedUmask() { umask(old_); }

private:
	mode_t old_;
};

mode_t mode_of(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SystemCallsTest, WriteAllPassesMoreThanAPipeHoldsAtOnce)
{
	int pipe_fds[2];
	ASSERT_EQ(pipe(pipe_fds), 0);
	// Several times a pipe's buffer, so that write returns short.
	std::string data(1 << 20, '\0');
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<char>(i * 7 + i / 251);
	std::string received;
	std::thread reader([&] {
		char buffer[4096];
		ssize_t got;
		while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
			received.append(buffer, static_cast<size_t>(got));
	});
	EXPECT_EQ(wellkit::write_all(pipe_fds[1], data.data(), data.size()), B_OK);
	close(pipe_fds[1]);
	reader.join();
	close(pipe_fds[0]);
	EXPECT_TRUE(received == data);
}

TEST(SystemCallsTest, WriteAllReportsTheFailureAndKeepsErrno)
{
	errno = 0;
	EXPECT_NE(wellkit::write_all(-1, "x", 1), B_OK);
	EXPECT_EQ(errno, EBADF);
}

// A descriptor of a temporary file holding `contents`, read from its start.
wellkit::UniqueFd file_holding(const TempDir& dir, const std::string& contents)
{
	const std::string path = dir.file("read");
	if (!wellkit::test::write_file(path, contents))
		return wellkit::UniqueFd();
	return wellkit::UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Whole reads of files of different sizes against the limit: up to it the
// file is read whole, past it refused, whichever piece crosses it.
TEST(SystemCallsTest, ReadAllReadsUpToTheLimitAndRefusesMore)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const size_t kPiece = 64 * 1024;
	const struct {
		size_t size;
		size_t limit;
		status_t status;
	} cases[] = {
	    {0, 0, B_OK},
	    {0, SIZE_MAX, B_OK},
	    {10, 10, B_OK},
	    {11, 10, B_BAD_VALUE},
	    {3 * kPiece + 5, SIZE_MAX, B_OK},
	    {3 * kPiece + 5, 3 * kPiece + 5, B_OK},
	    {3 * kPiece + 5, 3 * kPiece + 4, B_BAD_VALUE},
	    {3 * kPiece, 2 * kPiece, B_BAD_VALUE},
	};
	for (const auto& c : cases) {
		std::string data(c.size, '\0');
		for (size_t i = 0; i < data.size(); ++i)
			data[i] = static_cast<char>(i * 13 + i / 509);
		const wellkit::UniqueFd fd = file_holding(dir, data);
		ASSERT_TRUE(fd.is_open());
		std::string contents = "left from before";
		errno = 0;
		EXPECT_EQ(wellkit::read_all(fd.get(), &contents, c.limit), c.status)
		    << c.size << " " << c.limit;
		if (c.status == B_OK) {
			EXPECT_TRUE(contents == data) << c.size << " " << c.limit;
		} else {
			EXPECT_EQ(errno, EFBIG) << c.size << " " << c.limit;
			EXPECT_LE(contents.size(), c.limit) << c.size << " " << c.limit;
		}
	}
}

TEST(SystemCallsTest, ReadAllStopsAtTheLimitOfAnEndlessFile)
{
	const wellkit::UniqueFd zero(open("/dev/zero", O_RDONLY | O_CLOEXEC));
	ASSERT_TRUE(zero.is_open());
	std::string contents;
	EXPECT_EQ(wellkit::read_all(zero.get(), &contents, 1 << 20), B_BAD_VALUE);
	EXPECT_EQ(errno, EFBIG);
	EXPECT_LE(contents.size(), size_t(1) << 20);
}

TEST(SystemCallsTest, ReadAllReportsTheFailedReadAndKeepsErrno)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const wellkit::UniqueFd folder(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	ASSERT_TRUE(folder.is_open());
	const struct {
		int fd;
		int error;
		status_t status;
	} cases[] = {
	    {-1, EBADF, B_FILE_ERROR},
	    {folder.get(), EISDIR, B_IS_A_DIRECTORY},
	};
	for (const auto& c : cases) {
		std::string contents;
		errno = 0;
		EXPECT_EQ(wellkit::read_all(c.fd, &contents), c.status) << c.error;
		EXPECT_EQ(errno, c.error);
	}
}

// The sink sees every piece in order and can stop the read with its own
// status, which read_all hands back.
TEST(SystemCallsTest, ReadAllStopsWhereTheSinkRefuses)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string data(200 * 1024, 'r');
	const wellkit::UniqueFd fd = file_holding(dir, data);
	ASSERT_TRUE(fd.is_open());
	std::string taken;
	int pieces = 0;
	EXPECT_EQ(wellkit::read_all(fd.get(),
	                            [&](const char* piece, size_t size) -> status_t {
		                            taken.append(piece, size);
		                            return ++pieces == 2 ? B_DEVICE_FULL : B_OK;
	                            }),
	          B_DEVICE_FULL);
	EXPECT_EQ(pieces, 2);
	EXPECT_LT(taken.size(), data.size());
	EXPECT_EQ(taken, data.substr(0, taken.size()));
}

// Runs `read` on a thread of its own with the read end of a pipe, while
// `parts` are written to the pipe one by one, each after a pause and a
// signal that interrupts the reader's read (no SA_RESTART); the write end
// is closed after the last. False when the pipe or a write failed.
[[nodiscard]] bool read_while_interrupted(const std::function<void(int fd)>& read,
                                          const std::vector<std::string>& parts)
{
	struct sigaction quiet = {};
	quiet.sa_handler = [](int) {};
	sigemptyset(&quiet.sa_mask);
	struct sigaction old;
	if (sigaction(SIGUSR1, &quiet, &old) != 0)
		return false;
	int pipe_fds[2];
	if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
		sigaction(SIGUSR1, &old, nullptr);
		return false;
	}
	const wellkit::UniqueFd read_end(pipe_fds[0]);
	wellkit::UniqueFd write_end(pipe_fds[1]);
	std::atomic<bool> reading{false};
	std::thread reader([&] {
		reading = true;
		read(read_end.get());
	});
	while (!reading)
		std::this_thread::yield();
	bool written = true;
	for (const std::string& part : parts) {
		(void)pthread_kill(reader.native_handle(), SIGUSR1);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		written = wellkit::write_all(write_end.get(), part.data(), part.size()) == B_OK;
		if (!written)
			break;
	}
	write_end.reset();
	reader.join();
	sigaction(SIGUSR1, &old, nullptr);
	return written;
}

// Writes come in small parts with pauses, and the reader is sent signals
// that interrupt its read: every byte still arrives, and the interruption
// is no failure.
TEST(SystemCallsTest, ReadAllGoesOnAfterShortAndInterruptedReads)
{
	std::vector<std::string> parts;
	std::string sent;
	for (int part = 0; part < 20; ++part) {
		parts.push_back("part " + std::to_string(part) + ";");
		sent += parts.back();
	}
	std::string contents;
	status_t status = B_ERROR;
	ASSERT_TRUE(
	    read_while_interrupted([&](int fd) { status = wellkit::read_all(fd, &contents); }, parts));
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(contents, sent);
}

// Exact reads from where the descriptor stands and from an offset: what
// the file holds is read whole, a read past its end fails as EIO, and a
// positional read leaves the descriptor's position where it was.
TEST(SystemCallsTest, ExactReadsTakeTheSizeAskedOrFail)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const wellkit::UniqueFd fd = file_holding(dir, "0123456789");
	ASSERT_TRUE(fd.is_open());
	const struct {
		off_t offset; // -1: read_exactly where the descriptor stands
		size_t size;
		status_t status;
		int error;
		const char* read;
	} cases[] = {
	    {-1, 3, B_OK, 0, "012"},        {-1, 3, B_OK, 0, "345"},
	    {2, 5, B_OK, 0, "23456"},       {0, 0, B_OK, 0, ""},
	    {7, 3, B_OK, 0, "789"},         {8, 5, B_FILE_ERROR, EIO, "89"},
	    {10, 1, B_FILE_ERROR, EIO, ""}, {-1, 4, B_OK, 0, "6789"},
	    {-1, 1, B_FILE_ERROR, EIO, ""},
	};
	for (const auto& c : cases) {
		char buffer[16] = {};
		errno = 0;
		const status_t status = c.offset < 0
		                            ? wellkit::read_exactly(fd.get(), buffer, c.size)
		                            : wellkit::read_exactly_at(fd.get(), buffer, c.size, c.offset);
		EXPECT_EQ(status, c.status) << c.offset << " " << c.size;
		EXPECT_EQ(errno, c.error) << c.offset << " " << c.size;
		EXPECT_STREQ(buffer, c.read) << c.offset << " " << c.size;
	}
	char buffer[4];
	errno = 0;
	EXPECT_EQ(wellkit::read_exactly_at(fd.get(), buffer, 1, -1), B_BAD_VALUE);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(wellkit::read_exactly(-1, buffer, 1), B_FILE_ERROR);
	EXPECT_EQ(errno, EBADF);
}

// A record sent in small parts with pauses through a pipe, the reader
// interrupted by signals: each exact read takes its own bytes, no more.
TEST(SystemCallsTest, ExactReadsGoOnAfterShortAndInterruptedReads)
{
	const std::string sent = "headerabcdefghijklmnopqrstuvwxyz";
	std::vector<std::string> parts;
	for (size_t at = 0; at < sent.size(); at += 4)
		parts.push_back(sent.substr(at, 4));
	std::string head(6, '\0');
	std::string rest(26, '\0');
	status_t head_status = B_ERROR;
	status_t rest_status = B_ERROR;
	ASSERT_TRUE(read_while_interrupted(
	    [&](int fd) {
		    head_status = wellkit::read_exactly(fd, head.data(), head.size());
		    rest_status = wellkit::read_exactly(fd, rest.data(), rest.size());
	    },
	    parts));
	EXPECT_EQ(head_status, B_OK);
	EXPECT_EQ(rest_status, B_OK);
	EXPECT_EQ(head + rest, sent);
}

// Each way of letting a descriptor go: destruction, reset, move and
// release. A descriptor is closed once, by its last owner, with errno kept.
TEST(SystemCallsTest, UniqueFdClosesOnceAndKeepsErrno)
{
	const auto open_null = [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); };
	const auto is_open = [](int fd) { return fcntl(fd, F_GETFD) != -1; };

	int fd = open_null();
	{
		const wellkit::UniqueFd owner(fd);
		EXPECT_EQ(owner.get(), fd);
	}
	EXPECT_FALSE(is_open(fd));

	fd = open_null();
	wellkit::UniqueFd first(fd);
	wellkit::UniqueFd second(std::move(first));
	EXPECT_FALSE(first.is_open());
	EXPECT_EQ(second.get(), fd);
	wellkit::UniqueFd third;
	third = std::move(second);
	EXPECT_TRUE(is_open(fd));
	errno = ENOSPC;
	third.reset();
	EXPECT_EQ(errno, ENOSPC);
	EXPECT_FALSE(is_open(fd));

	fd = open_null();
	wellkit::UniqueFd given(fd);
	const int taken = given.release();
	given.reset();
	EXPECT_EQ(taken, fd);
	EXPECT_TRUE(is_open(fd));
	close(taken);

	// Owning again what is owned already keeps it open.
	fd = open_null();
	wellkit::UniqueFd same(fd);
	same.reset(fd);
	EXPECT_TRUE(is_open(fd));
}

TEST(SystemCallsTest, FolderChainIsMadeWithTheExactModeAndListed)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ScopedUmask mask(077);
	std::vector<std::string> made;
	const std::string deepest = dir.file("a/b/c");
	ASSERT_EQ(wellkit::make_folder_chain(deepest, 0750, &made), B_OK);
	EXPECT_EQ(made, (std::vector<std::string>{dir.file("a"), dir.file("a/b"), deepest}));
	for (const std::string& folder : made)
		EXPECT_EQ(mode_of(folder), mode_t(0750)) << folder;

	// A chain that is there already is left as it is.
	made.clear();
	ASSERT_EQ(chmod(deepest.c_str(), 0700), 0);
	EXPECT_EQ(wellkit::make_folder_chain(deepest, 0750, &made), B_OK);
	EXPECT_TRUE(made.empty());
	EXPECT_EQ(mode_of(deepest), mode_t(0700));
}

TEST(SystemCallsTest, FolderChainStopsAtAFileInTheWay)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_TRUE(wellkit::test::write_file(dir.file("file"), "x"));
	const struct {
		const char* path;
		const char* failed_at;
	} cases[] = {
	    {"file", "file"},     // the folder itself is a file
	    {"file/a/b", "file"}, // a file above it
	};
	for (const auto& c : cases) {
		std::vector<std::string> made;
		std::string failed_at;
		errno = 0;
		EXPECT_EQ(wellkit::make_folder_chain(dir.file(c.path), 0700, &made, &failed_at),
		          B_NOT_A_DIRECTORY)
		    << c.path;
		EXPECT_EQ(errno, ENOTDIR) << c.path;
		EXPECT_EQ(failed_at, dir.file(c.failed_at)) << c.path;
		EXPECT_TRUE(made.empty()) << c.path;
	}
}

TEST(SystemCallsTest, FolderChainNamesTheFolderThatCouldNotBeMade)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	std::vector<std::string> made;
	std::string failed_at;
	// A name longer than any file system takes, below one that can be made.
	const std::string too_long = dir.file("a/" + std::string(300, 'n'));
	EXPECT_EQ(wellkit::make_folder_chain(too_long + "/b", 0700, &made, &failed_at),
	          B_NAME_TOO_LONG);
	EXPECT_EQ(errno, ENAMETOOLONG);
	EXPECT_EQ(failed_at, too_long);
	EXPECT_EQ(made, std::vector<std::string>{dir.file("a")});
}

TEST(SystemCallsTest, ReplacedFileHasTheNewContentsAndModeAndNoTemporaryStays)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ScopedUmask mask(077);
	const std::string path = dir.file("settings");
	ASSERT_TRUE(wellkit::test::write_file(path, "old contents, longer than the new"));
	wellkit::ReplaceOptions options;
	options.mode = 0644;
	const std::string contents = "new";
	ASSERT_EQ(wellkit::replace_file_atomically(path, contents.data(), contents.size(), options),
	          B_OK);
	EXPECT_EQ(wellkit::test::read_file(path), contents);
	EXPECT_EQ(mode_of(path), mode_t(0644));
	EXPECT_EQ(wellkit::test::folder_names(dir.path()), std::vector<std::string>{"settings"});
}

TEST(SystemCallsTest, ALinkIsReplacedItselfAndWhatItNamedStays)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_TRUE(wellkit::test::write_file(dir.file("target"), "target"));
	ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
	ASSERT_EQ(wellkit::replace_file_atomically(dir.file("link"), "new", 3), B_OK);
	struct stat st;
	ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(wellkit::test::read_file(dir.file("link")), "new");
	EXPECT_EQ(wellkit::test::read_file(dir.file("target")), "target");
}

TEST(SystemCallsTest, AFixedTemporaryReplacesALeftoverAndHandsTheFileOver)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string path = dir.file("store");
	const std::string temporary = dir.file("store.new");
	// What a writer that died left behind.
	ASSERT_TRUE(wellkit::test::write_file(temporary, "half a stor"));
	wellkit::ReplaceOptions options;
	options.temporary = temporary;
	wellkit::ReplacedFile replaced;
	ASSERT_EQ(wellkit::replace_file_atomically(path, "whole", 5, options, &replaced), B_OK);
	EXPECT_TRUE(replaced.published);
	ASSERT_TRUE(replaced.fd.is_open());
	EXPECT_EQ(replaced.written.st_size, 5);
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_ino, replaced.written.st_ino);
	char buffer[8] = {};
	EXPECT_EQ(pread(replaced.fd.get(), buffer, sizeof buffer, 0), 5);
	EXPECT_STREQ(buffer, "whole");
	EXPECT_EQ(wellkit::test::folder_names(dir.path()), std::vector<std::string>{"store"});
}

TEST(SystemCallsTest, AFailedReplacementLeavesTheOldEntryAndNoTemporary)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	// A folder that holds a file cannot be renamed over, not even by root.
	const std::string folder = dir.file("folder");
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	ASSERT_TRUE(wellkit::test::write_file(folder + "/file", "old"));
	wellkit::ReplacedFile replaced;
	EXPECT_EQ(
	    wellkit::replace_file_atomically(folder, "new", 3, wellkit::ReplaceOptions(), &replaced),
	    B_IS_A_DIRECTORY);
	EXPECT_EQ(errno, EISDIR);
	EXPECT_FALSE(replaced.published);
	EXPECT_FALSE(replaced.fd.is_open());
	EXPECT_EQ(wellkit::test::read_file(folder + "/file"), "old");
	EXPECT_EQ(wellkit::test::folder_names(dir.path()), std::vector<std::string>{"folder"});
}

// The name of each nested folder of DeepFolder.
const std::string kDeepName(200, 'd');

// Nested folders of long names below dir, entered, until the path is
// longer than the wrappers' first buffers and than PATH_MAX (so they are
// made and removed relative to the current folder). Going goes back to
// the folder the test was in.
class DeepFolder {
public:
	DeepFolder(const std::string& dir, const std::string& back) : back_(back)
	{
		if (chdir(dir.c_str()) != 0)
			return;
		path_ = dir;
		while (path_.size() < 5000) {
			if (mkdir(kDeepName.c_str(), 0700) != 0 || chdir(kDeepName.c_str()) != 0) {
				path_.clear();
				return;
			}
			++depth_;
			path_ += "/" + kDeepName;
		}
	}
	~DeepFolder()
	{
		for (; depth_ > 0; --depth_)
			if (chdir("..") != 0 || rmdir(kDeepName.c_str()) != 0)
				break;
		(void)chdir(back_.c_str());
	}
	DeepFolder(const DeepFolder&) = delete;
	DeepFolder& operator=(const DeepFolder&) = delete;

	// The whole path, or empty when a folder could not be made.
	const std::string& path() const { return path_; }

private:
	std::string back_;
	std::string path_;
	int depth_ = 0;
};

TEST(SystemCallsTest, CurrentFolderIsNamedHoweverLong)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	// The temporary folder's own path may go through links.
	char real[PATH_MAX];
	ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
	std::string before;
	ASSERT_EQ(wellkit::current_folder(&before), B_OK);
	DeepFolder deep(real, before);
	ASSERT_FALSE(deep.path().empty());
	std::string folder;
	EXPECT_EQ(wellkit::current_folder(&folder), B_OK);
	EXPECT_EQ(folder, deep.path());
	EXPECT_GT(folder.size(), size_t(PATH_MAX));
}

TEST(SystemCallsTest, ARemovedCurrentFolderHasNoName)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	std::string before;
	ASSERT_EQ(wellkit::current_folder(&before), B_OK);
	ASSERT_EQ(mkdir(dir.file("gone").c_str(), 0700), 0);
	ASSERT_EQ(chdir(dir.file("gone").c_str()), 0);
	ASSERT_EQ(rmdir(dir.file("gone").c_str()), 0);
	std::string folder;
	const status_t status = wellkit::current_folder(&folder);
	ASSERT_EQ(chdir(before.c_str()), 0);
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
}

TEST(SystemCallsTest, ReadLinkReadsLongTargetsAndRefusesOtherEntries)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_TRUE(wellkit::test::write_file(dir.file("file"), "x"));
	// Longer than the first buffer, and exactly its size.
	const std::string long_target(3000, 't');
	const std::string exact_target(256, 'e');
	ASSERT_EQ(symlink(long_target.c_str(), dir.file("long").c_str()), 0);
	ASSERT_EQ(symlink(exact_target.c_str(), dir.file("exact").c_str()), 0);
	ASSERT_EQ(symlink("file", dir.file("short").c_str()), 0);
	const struct {
		const char* name;
		status_t status;
		std::string target;
	} cases[] = {
	    {"long", B_OK, long_target}, {"exact", B_OK, exact_target},      {"short", B_OK, "file"},
	    {"file", B_BAD_VALUE, ""},   {"missing", B_ENTRY_NOT_FOUND, ""},
	};
	for (const auto& c : cases) {
		std::string target;
		EXPECT_EQ(wellkit::read_link(dir.file(c.name), &target), c.status) << c.name;
		EXPECT_EQ(target, c.target) << c.name;
	}
}

// Only this user's and root's files are trusted, and only those none of
// the writers named may write; the reason names the first problem.
TEST(SystemCallsTest, UntrustedReasonNamesTheOwnerOrTheWriters)
{
	const uid_t me = geteuid();
	const uid_t other = me == 61500 ? 61501 : 61500;
	const mode_t both = S_IWGRP | S_IWOTH;
	const struct {
		uid_t owner;
		mode_t mode;
		mode_t writers;
		const char* reason;
	} cases[] = {
	    {me, 0755, both, ""},
	    {0, 0755, both, ""},
	    {other, 0755, both, "belongs to user "},
	    {other, 0777, both, "belongs to user "},
	    {me, 0775, both, "may be written by its group"},
	    {me, 0757, both, "may be written by others"},
	    {me, 0777, both, "may be written by its group and others"},
	    {me, 01777, both, "may be written by its group and others"},
	    {me, 0775, S_IWOTH, ""},
	    {me, 0777, S_IWOTH, "may be written by others"},
	};
	for (const auto& c : cases) {
		struct stat st = {};
		st.st_uid = c.owner;
		st.st_mode = S_IFREG | c.mode;
		const std::string reason = wellkit::untrusted_reason(st, c.writers);
		std::string expected = c.reason;
		if (c.owner == other)
			expected += std::to_string(other);
		EXPECT_EQ(reason, expected) << c.owner << " " << std::oct << c.mode << " " << c.writers;
	}
}

} // namespace

TEST(SystemCallsTest, ThePlatformLibrarysFolderHoldsTheLibrary)
{
	std::string folder;
	ASSERT_EQ(wellkit::platform_library_folder(&folder), B_OK);
	ASSERT_FALSE(folder.empty());
	EXPECT_NE(folder.back(), '/');
	struct stat st;
	EXPECT_EQ(stat((folder + "/libwellkit-platform.so").c_str(), &st), 0) << folder;
}
