// BFile: open modes, data and attributes through one descriptor.
#include "StorageFixture.h"
#include "Xattr.h"

#include <File.h>

#include <sys/stat.h>
#include <unistd.h>

using FileTest = StorageTest;

// One open of the entry `name` in the test's folder with `mode`, and the
// status it gives.
struct OpenCase {
	const char* name;
	uint32 mode;
	status_t expected;
};

TEST_F(FileTest, SettingsModeCreatesPrivateAndErases)
{
	const uint32 kWriteNew = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE;
	ASSERT_EQ(kWriteNew, 0x601u);
	BFile file(path("settings").c_str(), kWriteNew);
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(file.Write("first version", 13), 13);
	file.Unset();
	struct stat st;
	ASSERT_EQ(stat(path("settings").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	ASSERT_EQ(file.SetTo(path("settings").c_str(), kWriteNew), B_OK);
	ASSERT_EQ(file.Write("v2", 2), 2);
	char buffer[4];
	EXPECT_EQ(file.Read(buffer, 4), B_NOT_ALLOWED);
	file.Unset();
	EXPECT_EQ(wellkit::test::read_file(path("settings")), "v2");

	BFile reader(path("settings").c_str(), B_READ_ONLY);
	ASSERT_EQ(reader.InitCheck(), B_OK);
	EXPECT_EQ(reader.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(reader.Read(buffer, 4), 2);
	off_t size = 0;
	ASSERT_EQ(reader.GetSize(&size), B_OK);
	EXPECT_EQ(size, 2);
	// B_ERASE_FILE without write access does not erase.
	BFile readErase(path("settings").c_str(), B_READ_ONLY | B_ERASE_FILE);
	EXPECT_EQ(wellkit::test::read_file(path("settings")), "v2");
}

TEST_F(FileTest, OpenFailuresTable)
{
	ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
	make_file("exists");
	const OpenCase cases[] = {
	    {"missing", B_READ_ONLY, B_ENTRY_NOT_FOUND},
	    {"nofolder/file", B_WRITE_ONLY | B_CREATE_FILE, B_ENTRY_NOT_FOUND},
	    {"folder", B_READ_ONLY, B_IS_A_DIRECTORY},
	    {"folder", B_READ_WRITE, B_IS_A_DIRECTORY},
	    {"exists", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS},
	    {"exists", 3, B_BAD_VALUE},
	};
	for (const OpenCase& c : cases) {
		BFile file(path(c.name).c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.expected) << c.name << " mode " << c.mode;
		char buffer[1];
		EXPECT_EQ(file.Read(buffer, 1), B_NO_INIT) << c.name;
	}
	EXPECT_EQ(BFile(static_cast<const char*>(nullptr), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

TEST_F(FileTest, PositionedIOAndAttributesOnTheSameFile)
{
	BFile file(path("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(file.WriteAt(4, "tail", 4), 4);
	ASSERT_EQ(file.Seek(0, SEEK_SET), 0);
	ASSERT_EQ(file.Write("head", 4), 4);
	EXPECT_EQ(file.Position(), 4);
	char buffer[8];
	ASSERT_EQ(file.ReadAt(0, buffer, 8), 8);
	EXPECT_EQ(std::string(buffer, 8), "headtail");
	ASSERT_EQ(file.SetSize(2), B_OK);
	EXPECT_EQ(file.Seek(0, SEEK_END), 2);
	EXPECT_EQ(file.Seek(-5, SEEK_SET), B_BAD_VALUE);

	ASSERT_EQ(file.WriteAttr("Kind", B_STRING_TYPE, 0, "data", 5), 5);
	EXPECT_EQ(wellkit::test::get_xattr(path("data"), "Kind"), std::string("data", 5));

	BFile appending(path("data").c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
	ASSERT_EQ(appending.Write("!", 1), 1);
	EXPECT_EQ(wellkit::test::read_file(path("data")), "he!");
}

TEST_F(FileTest, ReadOnlyFolderRefusesNewFiles)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root writes into read-only folders";
	ASSERT_EQ(mkdir(path("locked").c_str(), 0500), 0);
	BFile file(path("locked/new").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	EXPECT_EQ(file.InitCheck(), B_PERMISSION_DENIED);
}

// B_OPEN_NO_TRAVERSE opens only a regular file at the path itself: a link,
// a FIFO or a folder in its place is refused and left as it was, a missing
// file is made, and an existing one is erased in place.
TEST_F(FileTest, NoTraverseOpensOnlyARegularFileInPlace)
{
	const uint32 kRewrite = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_NO_TRAVERSE;
	make_file("target", "precious");
	ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
	ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
	ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
	ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
	make_file("plain", "old contents");
	const OpenCase cases[] = {
	    {"link", kRewrite, B_LINK_LIMIT},
	    {"link", B_READ_ONLY | B_OPEN_NO_TRAVERSE, B_LINK_LIMIT},
	    {"dangling", kRewrite, B_LINK_LIMIT},
	    {"fifo", kRewrite, B_NOT_ALLOWED},
	    {"fifo", B_READ_ONLY | B_OPEN_NO_TRAVERSE, B_NOT_ALLOWED},
	    {"folder", kRewrite, B_IS_A_DIRECTORY},
	    {"plain", kRewrite | B_FAIL_IF_EXISTS, B_FILE_EXISTS},
	    {"missing", B_READ_ONLY | B_OPEN_NO_TRAVERSE, B_ENTRY_NOT_FOUND},
	};
	for (const OpenCase& c : cases) {
		BFile file(path(c.name).c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.expected) << c.name << " mode " << c.mode;
	}
	EXPECT_EQ(wellkit::test::read_file(path("target")), "precious");
	struct stat st;
	EXPECT_NE(lstat(path("nowhere").c_str(), &st), 0);
	ASSERT_EQ(lstat(path("fifo").c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));

	struct stat before;
	ASSERT_EQ(stat(path("plain").c_str(), &before), 0);
	BFile plain(path("plain").c_str(), kRewrite);
	ASSERT_EQ(plain.InitCheck(), B_OK);
	ASSERT_EQ(plain.Write("new", 3), 3);
	plain.Unset();
	EXPECT_EQ(wellkit::test::read_file(path("plain")), "new");
	ASSERT_EQ(stat(path("plain").c_str(), &st), 0);
	EXPECT_EQ(st.st_ino, before.st_ino);

	BFile made(path("made").c_str(), kRewrite);
	ASSERT_EQ(made.InitCheck(), B_OK);
	ASSERT_EQ(stat(path("made").c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0600u);
}
