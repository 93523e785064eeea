// A move across file systems where the target's file system cannot
// exchange two entries in one step (the storage.exchange fault point), in
// a program of its own: the seam reads WELLKIT_FAULTS once. A replaced
// entry is moved aside instead, and put back when the original cannot be
// removed (a link of /proc), so the target folder ends as it was; when the
// move succeeds it holds the moved file alone under its name.
#include "Needs.h"
#include "TempDir.h"

#include <Directory.h>
#include <Entry.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

TEST(MoveFallbackTest, WithoutAnExchangeAFailedMoveStillPutsTheReplacedEntryBack)
{
	setenv("WELLKIT_FAULTS", "storage.exchange@*", 1);
	wellkit::test::TempDir temp;
	ASSERT_TRUE(temp.ok());
	WELLKIT_SKIP_IF_MISSING(wellkit::test::no_other_file_system(temp.path()));

	const struct {
		const char* what;
		bool removable; // the original can be removed
		bool taken;     // the target folder holds an entry of its name
	} cases[] = {
	    {"an original that cannot be removed, its name taken", false, true},
	    {"an original that cannot be removed, its name free", false, false},
	    {"a removable original, its name taken", true, true},
	};
	int round = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string folder = temp.file("target" + std::to_string(round));
		const std::string source =
		    "/dev/shm/wellkit-move-" + std::to_string(getpid()) + "-" + std::to_string(round++);
		ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
		ASSERT_TRUE(wellkit::test::write_file(source, "the new one\n"));
		const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
		ASSERT_GE(fd, 0);
		// The link /proc/self/fd/N stands for the open file and can never
		// be removed; the file itself can.
		const std::string from = c.removable ? source : "/proc/self/fd/" + std::to_string(fd);
		const std::string leaf = from.substr(from.rfind('/') + 1);
		if (c.taken) {
			ASSERT_TRUE(wellkit::test::write_file(folder + "/" + leaf, "the older one\n"));
		}
		const std::map<std::string, std::string> before = wellkit::test::folder_entries(folder);

		BEntry entry(from.c_str(), false);
		ASSERT_EQ(entry.InitCheck(), B_OK);
		BDirectory target(folder.c_str());
		ASSERT_EQ(target.InitCheck(), B_OK);
		const status_t moved = entry.MoveTo(&target, NULL, true);
		if (c.removable) {
			EXPECT_EQ(moved, B_OK);
			const std::map<std::string, std::string> after = wellkit::test::folder_entries(folder);
			ASSERT_EQ(after.size(), 1u);
			EXPECT_EQ(after.begin()->first, leaf);
			EXPECT_NE(after.begin()->second, before.begin()->second);
			EXPECT_EQ(wellkit::test::read_file(folder + "/" + leaf), "the new one\n");
			EXPECT_NE(access(source.c_str(), F_OK), 0);
		} else {
			EXPECT_NE(moved, B_OK);
			EXPECT_EQ(wellkit::test::folder_entries(folder), before);
		}
		close(fd);
		(void)unlink(source.c_str());
	}
	unsetenv("WELLKIT_FAULTS");
}

} // namespace
