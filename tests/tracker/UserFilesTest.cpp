// The host's file operations on the user's folders: what each gives, and
// the failure each gives back, naming the call, the path and the code.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "UserFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace wellkit {
namespace {

using test::TempDir;

TEST(UserFilesTest, AWholeFileOrTheFailedCall)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	// More than one read's worth.
	const std::string large(200 * 1024 + 3, 'l');
	ASSERT_TRUE(test::write_file(dir.file("large"), large));
	ASSERT_TRUE(test::write_file(dir.file("empty"), ""));
	ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
	const struct {
		const char* name;
		const char* call; // nullptr: read whole
		int code;
		std::string contents;
	} cases[] = {
	    {"large", nullptr, 0, large},
	    {"empty", nullptr, 0, ""},
	    {"missing", "open", ENOENT, ""},
	    {"folder", "read", EISDIR, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const ErrorOr<std::string> read = read_whole_file(dir.file(c.name));
		ASSERT_EQ(read.is_error(), c.call != nullptr);
		if (c.call == nullptr) {
			EXPECT_TRUE(read.value() == c.contents);
			continue;
		}
		EXPECT_STREQ(read.error().call(), c.call);
		EXPECT_EQ(read.error().code(), c.code);
		EXPECT_EQ(read.error().message(), dir.file(c.name) + ": " + std::strerror(c.code));
	}
	EXPECT_EQ(read_whole_file(dir.file("missing")).status(), B_ENTRY_NOT_FOUND);
}

TEST(UserFilesTest, FoldersAreMadeUntilSomethingIsInTheWay)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_EQ(mkdir(dir.file("a").c_str(), 0700), 0);
	ASSERT_TRUE(test::write_file(dir.file("a/file"), "x"));
	std::vector<std::string> made;
	EXPECT_FALSE(make_folders(dir.file("a/b/c"), 0755, &made).is_error());
	EXPECT_EQ(made, (std::vector<std::string>{dir.file("a/b"), dir.file("a/b/c")}));

	made.clear();
	const ErrorOr<void> blocked = make_folders(dir.file("a/file/d"), 0755, &made);
	ASSERT_TRUE(blocked.is_error());
	EXPECT_EQ(blocked.error().path(), dir.file("a/file"));
	EXPECT_EQ(blocked.error().code(), ENOTDIR);
	EXPECT_EQ(blocked.status(), B_NOT_A_DIRECTORY);
	EXPECT_TRUE(made.empty());

	// A file put into folders that are made for it, or not put at all.
	EXPECT_FALSE(
	    replace_file_in_folders(dir.file("a/e/f/file"), "put", 0600, 0700, &made).is_error());
	EXPECT_EQ(test::read_file(dir.file("a/e/f/file")), "put");
	EXPECT_EQ(made, (std::vector<std::string>{dir.file("a/e"), dir.file("a/e/f")}));
	const ErrorOr<void> not_put =
	    replace_file_in_folders(dir.file("a/file/g/file"), "put", 0600, 0700, nullptr);
	ASSERT_TRUE(not_put.is_error());
	EXPECT_EQ(not_put.error().message(), dir.file("a/file") + ": Not a directory");
}

// A link at the path is kept and its target replaced; a link that leads
// nowhere is named in the failure.
TEST(UserFilesTest, AFileIsReplacedThroughALinkWithItsMode)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_TRUE(test::write_file(dir.file("target"), "old"));
	ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
	ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);

	EXPECT_FALSE(replace_file(dir.file("link"), "new", 0640).is_error());
	struct stat st;
	ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(test::read_file(dir.file("target")), "new");
	ASSERT_EQ(stat(dir.file("target").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, mode_t(0640));

	const ErrorOr<void> dangling = replace_file(dir.file("dangling"), "new", 0644);
	ASSERT_TRUE(dangling.is_error());
	EXPECT_STREQ(dangling.error().call(), "realpath");
	EXPECT_EQ(dangling.error().message(), dir.file("dangling") + ": No such file or directory");
	EXPECT_NE(access(dir.file("nowhere").c_str(), F_OK), 0);
}

} // namespace
} // namespace wellkit
