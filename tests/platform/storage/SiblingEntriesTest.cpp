// wellkit::find_siblings: which named entries of one folder exist, looked
// up one by one and, for a long run, from the folder's listing.
#include "StorageFixture.h"

#include <SiblingEntries.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using SiblingEntriesTest = StorageTest;

namespace {

// The names asked about: each kind of entry that exists or does not,
// followed by enough plain files to make a run of `count` names.
std::vector<std::string> names_asked(size_t count)
{
	std::vector<std::string> names = {"file", "folder", "dangling", "missing", "a/b", ""};
	for (size_t i = names.size(); i < count; ++i)
		names.push_back("n" + std::to_string(i));
	return names;
}

} // namespace

TEST_F(SiblingEntriesTest, ShortAndListedRunsAgreeOnEachKindOfEntry)
{
	ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
	make_file("dir/file");
	ASSERT_EQ(mkdir(path("dir/folder").c_str(), 0700), 0);
	ASSERT_EQ(symlink("nowhere", path("dir/dangling").c_str()), 0);
	for (size_t i = 6; i < 200; ++i)
		make_file("dir/n" + std::to_string(i));
	entry_ref beside;
	ASSERT_EQ(get_ref_for_path(path("dir/file").c_str(), &beside), B_OK);

	// Below the listing's threshold, at it, and far past it.
	for (size_t count : {size_t(8), size_t(64), size_t(200)}) {
		const std::vector<std::string> names = names_asked(count);
		size_t passed = 0;
		const bool all = wellkit::find_siblings(
		    beside, names.size(), [&](size_t i) { return names[i].c_str(); },
		    [&](size_t i, const entry_ref& ref, bool exists) {
			    EXPECT_EQ(i, passed++);
			    // A dangling link is an entry; a name of two components is
			    // none.
			    const bool expected =
			        names[i] != "missing" && names[i] != "a/b" && !names[i].empty();
			    EXPECT_EQ(exists, expected) << count << " names, " << names[i];
			    EXPECT_EQ(ref.device, beside.device);
			    EXPECT_EQ(ref.directory, beside.directory);
			    EXPECT_STREQ(ref.name, names[i].c_str());
			    return true;
		    });
		EXPECT_TRUE(all);
		EXPECT_EQ(passed, names.size());
	}
}

TEST_F(SiblingEntriesTest, NothingExistsInAFolderThatWasRemoved)
{
	ASSERT_EQ(mkdir(path("gone").c_str(), 0700), 0);
	make_file("gone/file");
	entry_ref beside;
	ASSERT_EQ(get_ref_for_path(path("gone/file").c_str(), &beside), B_OK);
	ASSERT_EQ(unlink(path("gone/file").c_str()), 0);
	ASSERT_EQ(rmdir(path("gone").c_str()), 0);
	// A new folder of the same name is not the folder the ref names.
	ASSERT_EQ(mkdir(path("gone").c_str(), 0700), 0);
	make_file("gone/file");
	bool exists = true;
	(void)wellkit::find_siblings(
	    beside, 1, [](size_t) { return "file"; },
	    [&](size_t, const entry_ref&, bool found) {
		    exists = found;
		    return true;
	    });
	EXPECT_FALSE(exists);
}

TEST_F(SiblingEntriesTest, StopsAtTheFirstEntryItsCallerRefuses)
{
	ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
	make_file("dir/file");
	entry_ref beside;
	ASSERT_EQ(get_ref_for_path(path("dir/file").c_str(), &beside), B_OK);
	std::vector<size_t> seen;
	EXPECT_FALSE(wellkit::find_siblings(
	    beside, 5, [](size_t) { return "file"; },
	    [&](size_t i, const entry_ref&, bool) {
		    seen.push_back(i);
		    return i < 2;
	    }));
	EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
}
