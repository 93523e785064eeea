// Entries, refs and moves on a real file system.
#include "Needs.h"
#include "StorageFixture.h"
#include "Xattr.h"

#include <Directory.h>
#include <Entry.h>
#include <Node.h>
#include <Path.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

using EntryTest = StorageTest;

TEST_F(EntryTest, RefAndPathRoundTrip)
{
	make_file("file");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(path("file").c_str(), &ref), B_OK);
	EXPECT_STREQ(ref.name, "file");
	struct stat folder;
	ASSERT_EQ(stat(temp_.path().c_str(), &folder), 0);
	EXPECT_EQ(ref.device, folder.st_dev);
	EXPECT_EQ(ref.directory, folder.st_ino);

	BEntry entry(&ref);
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_TRUE(entry.Exists());
	EXPECT_TRUE(entry.IsFile());
	BPath shown;
	ASSERT_EQ(entry.GetPath(&shown), B_OK);
	EXPECT_STREQ(shown.Path(), path("file").c_str());
	entry_ref again;
	ASSERT_EQ(entry.GetRef(&again), B_OK);
	EXPECT_TRUE(again == ref);
	entry_ref copy(ref);
	copy.set_name("other");
	EXPECT_TRUE(copy != ref);
	EXPECT_STREQ(ref.name, "file");

	// A ref may name an entry that does not exist yet; its folder must.
	ASSERT_EQ(get_ref_for_path(path("later").c_str(), &ref), B_OK);
	EXPECT_FALSE(BEntry(&ref).Exists());
	EXPECT_EQ(get_ref_for_path(path("nofolder/x").c_str(), &ref), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(get_ref_for_path(path("file/x").c_str(), &ref), B_NOT_A_DIRECTORY);
	EXPECT_EQ(get_ref_for_path(nullptr, &ref), B_BAD_VALUE);
}

// One ref takes name after name, as a host or a paste reusing it for every
// entry does: each name is held exactly, whether it is longer or shorter
// than the one before, empty, or a part of the name held.
TEST(EntryRefTest, AReusedRefHoldsEachNameExactly)
{
	entry_ref ref;
	for (const char* name : {"a-rather-long-file-name.txt", "b", "", "cc", "also-long.txt",
	                         "a-name-longer-than-any-before-it.txt"}) {
		ASSERT_EQ(ref.set_name(name), B_OK);
		EXPECT_STREQ(ref.name, name);
	}
	// Its own tail, which overlaps the buffer it is copied into.
	ASSERT_EQ(ref.set_name(ref.name + 7), B_OK);
	EXPECT_STREQ(ref.name, "longer-than-any-before-it.txt");

	entry_ref shorter(1, 2, "x");
	ref = shorter;
	EXPECT_STREQ(ref.name, "x");
	EXPECT_TRUE(ref == shorter);
	entry_ref longer(1, 2, "a-name-that-is-longer-than-x");
	ref = longer;
	EXPECT_STREQ(ref.name, "a-name-that-is-longer-than-x");
	ASSERT_EQ(ref.set_name(nullptr), B_OK);
	EXPECT_EQ(ref.name, nullptr);
}

TEST_F(EntryTest, RefsToUnknownOrGoneFoldersAreNotFound)
{
	ASSERT_EQ(mkdir(path("gone").c_str(), 0700), 0);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(path("gone/x").c_str(), &ref), B_OK);
	ASSERT_EQ(rmdir(path("gone").c_str()), 0);
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);

	entry_ref unknown(12345, 67890, "x");
	EXPECT_EQ(BEntry(&unknown).InitCheck(), B_ENTRY_NOT_FOUND);
	// A name that would lead out of its folder is refused.
	make_file("file");
	ASSERT_EQ(get_ref_for_path(path("file").c_str(), &ref), B_OK);
	ref.set_name("../file");
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BEntry(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
}

// A ref names its folder by identity, not by path: what happens to the
// path between making the ref and using it must never send a write to
// another folder's entry. Each case makes the ref to "d/x" in a folder of
// its own (then refs to many other folders when crowded, so that its
// folder is no longer among the most recent), changes the tree, and opens
// the ref.
TEST_F(EntryTest, RefsFollowTheirFolderNotItsPath)
{
	using At = std::function<std::string(const char*)>;
	const auto replace_folder = [](const At& at) {
		ASSERT_EQ(mkdir(at("d").c_str(), 0700), 0);
		ASSERT_TRUE(wellkit::test::write_file(at("d/x"), "newcomer"));
	};
	struct Case {
		const char* what;
		bool crowded;
		std::function<void(const At&)> change;
		// B_OK, or the status BNode::SetTo gives.
		status_t opened;
		// Where the ref's entry is then.
		const char* now_at;
	};
	const Case cases[] = {
	    {"nothing changes", false, [](const At&) {}, B_OK, "d/x"},
	    {"the file is renamed", false,
	     [](const At& at) { ASSERT_EQ(rename(at("d/x").c_str(), at("d/y").c_str()), 0); },
	     B_ENTRY_NOT_FOUND, nullptr},
	    {"the folder is moved", false,
	     [](const At& at) { ASSERT_EQ(rename(at("d").c_str(), at("moved").c_str()), 0); }, B_OK,
	     "moved/x"},
	    {"the folder is moved and another takes its path", false,
	     [&](const At& at) {
		     ASSERT_EQ(rename(at("d").c_str(), at("moved").c_str()), 0);
		     replace_folder(at);
	     },
	     B_OK, "moved/x"},
	    {"the folder is removed and another takes its path", false,
	     [&](const At& at) {
		     ASSERT_EQ(unlink(at("d/x").c_str()), 0);
		     ASSERT_EQ(rmdir(at("d").c_str()), 0);
		     replace_folder(at);
	     },
	     B_ENTRY_NOT_FOUND, nullptr},
	    {"crowded, nothing changes", true, [](const At&) {}, B_OK, "d/x"},
	    {"crowded, the folder is removed and another takes its path", true,
	     [&](const At& at) {
		     ASSERT_EQ(unlink(at("d/x").c_str()), 0);
		     ASSERT_EQ(rmdir(at("d").c_str()), 0);
		     replace_folder(at);
	     },
	     B_ENTRY_NOT_FOUND, nullptr},
	};
	int round = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string base = path("round" + std::to_string(round++));
		const At at = [&](const char* relative) { return base + "/" + relative; };
		ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
		ASSERT_EQ(mkdir(at("d").c_str(), 0700), 0);
		ASSERT_TRUE(wellkit::test::write_file(at("d/x"), "original"));
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(at("d/x").c_str(), &ref), B_OK);
		for (int i = 0; c.crowded && i < 40; i++) {
			const std::string other = base + "/other" + std::to_string(i);
			ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
			entry_ref unused;
			ASSERT_EQ(get_ref_for_path((other + "/f").c_str(), &unused), B_OK);
		}
		c.change(at);

		BNode node(&ref);
		ASSERT_EQ(node.InitCheck(), c.opened);
		BEntry entry(&ref);
		if (c.now_at == nullptr) {
			EXPECT_FALSE(entry.Exists());
			// Nothing reached the newcomer at the old path, if there is one.
			EXPECT_FALSE(wellkit::test::get_xattr(at("d/x"), "mark").has_value());
			continue;
		}
		const char mark[] = "pasted";
		ASSERT_EQ(node.WriteAttr("mark", B_STRING_TYPE, 0, mark, sizeof(mark)),
		          ssize_t(sizeof(mark)));
		EXPECT_EQ(wellkit::test::get_xattr(at(c.now_at), "mark"), std::string(mark, sizeof(mark)));
		EXPECT_EQ(wellkit::test::read_file(at(c.now_at)), "original");
		ASSERT_TRUE(entry.Exists());
		BPath shown;
		ASSERT_EQ(entry.GetPath(&shown), B_OK);
		EXPECT_STREQ(shown.Path(), at(c.now_at).c_str());
		if (std::string(c.now_at) != "d/x") {
			EXPECT_FALSE(wellkit::test::get_xattr(at("d/x"), "mark").has_value());
		}
	}
}

TEST_F(EntryTest, LinksStandForThemselvesUnlessTraversed)
{
	make_file("target");
	ASSERT_EQ(symlink("target", path("link").c_str()), 0);
	ASSERT_EQ(symlink("link", path("link2").c_str()), 0);
	ASSERT_EQ(symlink("loop-b", path("loop-a").c_str()), 0);
	ASSERT_EQ(symlink("loop-a", path("loop-b").c_str()), 0);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(path("link2").c_str(), &ref), B_OK);
	EXPECT_STREQ(ref.name, "link2");
	BEntry plain(&ref, false);
	EXPECT_TRUE(plain.IsSymLink());
	BEntry followed(&ref, true);
	ASSERT_EQ(followed.InitCheck(), B_OK);
	EXPECT_TRUE(followed.IsFile());
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(followed.GetName(name), B_OK);
	EXPECT_STREQ(name, "target");

	EXPECT_EQ(BEntry(path("loop-a").c_str(), true).InitCheck(), B_LINK_LIMIT);
	EXPECT_TRUE(BEntry(path("loop-a").c_str(), false).IsSymLink());
}

TEST_F(EntryTest, MoveToHonoursClobber)
{
	ASSERT_EQ(mkdir(path("into").c_str(), 0700), 0);
	make_file("moving", "new");
	make_file("into/moving", "old");
	BDirectory into(path("into").c_str());
	BEntry entry(path("moving").c_str());

	EXPECT_EQ(entry.MoveTo(&into), B_FILE_EXISTS);
	EXPECT_EQ(wellkit::test::read_file(path("moving")), "new");
	EXPECT_EQ(wellkit::test::read_file(path("into/moving")), "old");

	ASSERT_EQ(entry.MoveTo(&into, nullptr, true), B_OK);
	EXPECT_EQ(wellkit::test::read_file(path("into/moving")), "new");
	EXPECT_NE(access(path("moving").c_str(), F_OK), 0);
	BPath now;
	ASSERT_EQ(entry.GetPath(&now), B_OK);
	EXPECT_STREQ(now.Path(), path("into/moving").c_str());

	// A new name, and a folder in the way that is not empty.
	ASSERT_EQ(entry.MoveTo(&into, "renamed"), B_OK);
	ASSERT_EQ(mkdir(path("into/full").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(path("full").c_str(), 0700), 0);
	make_file("full/inside");
	BEntry folder(path("into/full").c_str());
	BDirectory top(temp_.path().c_str());
	EXPECT_EQ(folder.MoveTo(&top, nullptr, true), B_DIRECTORY_NOT_EMPTY);
	EXPECT_EQ(entry.MoveTo(nullptr), B_BAD_VALUE);
}

TEST_F(EntryTest, MoveAcrossFileSystemsKeepsDataModeAndAttributes)
{
	WELLKIT_SKIP_IF_MISSING(wellkit::test::no_other_file_system(temp_.path()));
	char other[] = "/dev/shm/wellkit-move-XXXXXX";
	ASSERT_NE(mkdtemp(other), nullptr);
	std::string source = std::string(other) + "/addon";
	ASSERT_TRUE(wellkit::test::write_file(source, "binary"));
	ASSERT_EQ(chmod(source.c_str(), 0751), 0);
	bool withAttr = wellkit::test::set_xattr(source, "BEOS:APP_SIG", "sig\0"s);
	ASSERT_EQ(symlink("addon", (std::string(other) + "/alias").c_str()), 0);

	ASSERT_EQ(mkdir(path("dest").c_str(), 0700), 0);
	BDirectory dest(path("dest").c_str());
	BEntry file(source.c_str());
	ASSERT_EQ(file.MoveTo(&dest), B_OK);
	BEntry link((std::string(other) + "/alias").c_str());
	ASSERT_EQ(link.MoveTo(&dest), B_OK);

	EXPECT_NE(access(source.c_str(), F_OK), 0);
	EXPECT_EQ(wellkit::test::read_file(path("dest/addon")), "binary");
	struct stat moved;
	ASSERT_EQ(stat(path("dest/addon").c_str(), &moved), 0);
	EXPECT_EQ(moved.st_mode & 07777, 0751u);
	if (withAttr) {
		EXPECT_EQ(wellkit::test::get_xattr(path("dest/addon"), "BEOS:APP_SIG"), "sig\0"s);
	}
	char target[64] = {};
	ASSERT_GT(readlink(path("dest/alias").c_str(), target, sizeof(target) - 1), 0);
	EXPECT_STREQ(target, "addon");
	// Nothing left behind in either folder.
	BDirectory left(other);
	EXPECT_EQ(left.CountEntries(), 0);
	EXPECT_EQ(BDirectory(path("dest").c_str()).CountEntries(), 2);
	wellkit::test::remove_tree(other);
}

TEST_F(EntryTest, RemoveParentAndName)
{
	ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
	make_file("folder/file");
	BEntry file(path("folder/file").c_str());
	BDirectory parent;
	ASSERT_EQ(file.GetParent(&parent), B_OK);
	BEntry parentEntry;
	ASSERT_EQ(parent.GetEntry(&parentEntry), B_OK);
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(parentEntry.GetName(name), B_OK);
	EXPECT_STREQ(name, "folder");

	EXPECT_EQ(parentEntry.Remove(), B_DIRECTORY_NOT_EMPTY);
	ASSERT_EQ(file.Remove(), B_OK);
	EXPECT_FALSE(file.Exists());
	ASSERT_EQ(parentEntry.Remove(), B_OK);
	EXPECT_FALSE(parentEntry.Exists());
	EXPECT_EQ(BEntry().InitCheck(), B_NO_INIT);
	EXPECT_EQ(BEntry().Remove(), B_NO_INIT);
}
