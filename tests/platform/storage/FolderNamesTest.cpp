// wellkit::FolderNames: what one listing of a folder confirms.
#include "StorageFixture.h"

#include "FolderNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using FolderNamesTest = StorageTest;

TEST_F(FolderNamesTest, HoldsEveryEntryByItsExactBytesAndNothingElse)
{
	const std::string longest(255, 'n');
	const std::string odd[] = {"plain", ".hidden", "new\nline", "\xff\xfe", "sp ace", longest};
	ASSERT_EQ(mkdir(path("listed").c_str(), 0700), 0);
	for (const std::string& name : odd)
		make_file("listed/" + name);
	ASSERT_EQ(mkdir(path("listed/folder").c_str(), 0700), 0);
	ASSERT_EQ(symlink("nowhere", path("listed/dangling").c_str()), 0);

	// A path-only descriptor, as the ref index holds.
	const int fd = open(path("listed").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	wellkit::FolderNames names;
	ASSERT_TRUE(names.read(fd, 100));
	EXPECT_EQ(names.size(), 8u);
	for (const std::string& name : odd)
		EXPECT_TRUE(names.contains(name.c_str())) << name;
	for (const char* name : {"folder", "dangling"})
		EXPECT_TRUE(names.contains(name)) << name;
	for (const char* name : {".", "..", "", "plai", "plainx", "Plain", "new"})
		EXPECT_FALSE(names.contains(name)) << name;

	// At the limit it stops: only what it read is held.
	ASSERT_TRUE(names.read(fd, 3));
	EXPECT_EQ(names.size(), 3u);
	int held = 0;
	for (const std::string& name : odd)
		held += names.contains(name.c_str()) ? 1 : 0;
	EXPECT_LE(held, 3);

	// A folder that cannot be read leaves nothing to confirm.
	close(fd);
	EXPECT_FALSE(names.read(fd, 100));
	EXPECT_EQ(names.size(), 0u);
	EXPECT_FALSE(names.contains("plain"));
}
