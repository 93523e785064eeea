// BDirectory: listing, making folders and files.
#include "StorageFixture.h"

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using DirectoryTest = StorageTest;

TEST_F(DirectoryTest, ListsSortedEntriesAndRewinds)
{
	for (const char* name : {"zeta", "Alpha", "beta", ".hidden"})
		make_file(name);
	ASSERT_EQ(mkdir(path("mid").c_str(), 0700), 0);
	BDirectory dir(temp_.path().c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	EXPECT_EQ(dir.CountEntries(), 5);

	std::vector<std::string> names;
	BEntry entry;
	while (dir.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(name), B_OK);
		names.push_back(name);
	}
	EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Alpha", "beta", "mid", "zeta"}));
	EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);

	ASSERT_EQ(dir.Rewind(), B_OK);
	entry_ref ref;
	ASSERT_EQ(dir.GetNextRef(&ref), B_OK);
	EXPECT_STREQ(ref.name, ".hidden");
	BPath viaRef(&ref);
	EXPECT_STREQ(viaRef.Path(), path(".hidden").c_str());
}

TEST_F(DirectoryTest, CreateDirectoryAndFile)
{
	BDirectory dir(temp_.path().c_str());
	BDirectory made;
	ASSERT_EQ(dir.CreateDirectory("sub", &made), B_OK);
	ASSERT_EQ(made.InitCheck(), B_OK);
	struct stat st;
	ASSERT_EQ(stat(path("sub").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(dir.CreateDirectory("sub", nullptr), B_FILE_EXISTS);
	make_file("plain");
	EXPECT_EQ(dir.CreateDirectory("plain", nullptr), B_FILE_EXISTS);
	EXPECT_EQ(dir.CreateDirectory("no/such", nullptr), B_ENTRY_NOT_FOUND);

	BFile file;
	ASSERT_EQ(made.CreateFile("inner", &file), B_OK);
	EXPECT_EQ(file.Write("x", 1), 1);
	EXPECT_EQ(made.CreateFile("inner", nullptr, true), B_FILE_EXISTS);
	EXPECT_TRUE(dir.Contains("sub/inner"));
	EXPECT_FALSE(dir.Contains("sub/outer"));
}

TEST_F(DirectoryTest, OpenFailuresAndRelativeOpens)
{
	make_file("file");
	EXPECT_EQ(BDirectory(path("file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory(path("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	BDirectory unset;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	EXPECT_EQ(unset.CreateDirectory("x", nullptr), B_NO_INIT);
	EXPECT_EQ(BDirectory(&unset, "x").InitCheck(), B_BAD_VALUE);

	ASSERT_EQ(mkdir(path("a").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(path("a/b").c_str(), 0700), 0);
	BDirectory a(path("a").c_str());
	BDirectory b(&a, "b");
	ASSERT_EQ(b.InitCheck(), B_OK);
	BEntry entry;
	ASSERT_EQ(b.GetEntry(&entry), B_OK);
	BPath shown(&entry);
	EXPECT_STREQ(shown.Path(), path("a/b").c_str());
}
