// BPath: composition, leaves and parents, and the boot volume's view.
#include "StorageFixture.h"

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <sys/stat.h>
#include <unistd.h>

using PathTest = StorageTest;

TEST_F(PathTest, PathLeafAndParentTable)
{
	struct Case {
		const char* dir;
		const char* leaf;
		const char* path; // NULL: SetTo fails
		const char* leafShown;
		const char* parent; // NULL: no parent
	};
	const Case cases[] = {
	    {"/boot/home/config/settings", "Korvendal-Dupwell",
	     "/boot/home/config/settings/Korvendal-Dupwell", "Korvendal-Dupwell",
	     "/boot/home/config/settings"},
	    {"/usr//lib/", nullptr, "/usr/lib", "lib", "/usr"},
	    {"/a/./b", "c", "/a/./b/c", "c", "/a/./b"},
	    {"/", nullptr, "/", "", nullptr},
	    {"/x", nullptr, "/x", "x", "/"},
	    {"/boot", nullptr, "/boot", "boot", "/"},
	    {"/x", "/abs", nullptr, nullptr, nullptr},
	    {"", nullptr, nullptr, nullptr, nullptr},
	    {nullptr, "x", nullptr, nullptr, nullptr},
	};
	for (const Case& c : cases) {
		BPath p;
		status_t status = p.SetTo(c.dir, c.leaf);
		const char* label = c.dir ? c.dir : "(null)";
		if (c.path == nullptr) {
			EXPECT_NE(status, B_OK) << label;
			EXPECT_EQ(p.Path(), nullptr) << label;
			EXPECT_EQ(p.Leaf(), nullptr) << label;
			continue;
		}
		ASSERT_EQ(status, B_OK) << label;
		EXPECT_STREQ(p.Path(), c.path) << label;
		EXPECT_STREQ(p.Leaf(), c.leafShown) << label;
		BPath parent;
		if (c.parent == nullptr) {
			EXPECT_EQ(p.GetParent(&parent), B_ENTRY_NOT_FOUND) << label;
		} else {
			ASSERT_EQ(p.GetParent(&parent), B_OK) << label;
			EXPECT_STREQ(parent.Path(), c.parent) << label;
		}
	}
}

TEST_F(PathTest, RelativePathsAndAppend)
{
	char saved[4096];
	ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
	ASSERT_EQ(chdir(temp_.path().c_str()), 0);
	BPath relative("sub/file");
	EXPECT_EQ(chdir(saved), 0);
	ASSERT_EQ(relative.InitCheck(), B_OK);
	EXPECT_STREQ(relative.Path(), path("sub/file").c_str());

	ASSERT_EQ(relative.Append("more"), B_OK);
	EXPECT_STREQ(relative.Leaf(), "more");
	EXPECT_EQ(relative.Append("/abs"), B_BAD_VALUE);
	EXPECT_EQ(BPath().Append("x"), B_NO_INIT);
}

TEST_F(PathTest, NormalizeResolvesFoldersButNotTheLeaf)
{
	ASSERT_EQ(mkdir(path("real").c_str(), 0700), 0);
	ASSERT_EQ(symlink("real", path("alias").c_str()), 0);
	ASSERT_EQ(symlink("elsewhere", path("real/link").c_str()), 0);
	BPath p(path("alias/../alias/link").c_str(), nullptr, true);
	ASSERT_EQ(p.InitCheck(), B_OK);
	EXPECT_STREQ(p.Path(), path("real/link").c_str());
	EXPECT_EQ(BPath(path("missing/x").c_str(), nullptr, true).InitCheck(), B_ENTRY_NOT_FOUND);
	BPath kept(path("alias/../x").c_str());
	EXPECT_STREQ(kept.Path(), path("alias/../x").c_str());
}

TEST_F(PathTest, HostPathsInsideTheBootVolumeShowAsBoot)
{
	BDirectory settings("/boot/home/config/settings");
	ASSERT_EQ(settings.InitCheck(), B_OK);
	BPath fromDir(&settings, "file");
	EXPECT_STREQ(fromDir.Path(), "/boot/home/config/settings/file");
	BPath fromHost((boot() + "/home/config").c_str());
	EXPECT_STREQ(fromHost.Path(), "/boot/home/config");
	BEntry entry((boot() + "/home").c_str());
	BPath fromEntry(&entry);
	EXPECT_STREQ(fromEntry.Path(), "/boot/home");
	EXPECT_STREQ(BPath("/bootleg").Path(), "/bootleg");
}
