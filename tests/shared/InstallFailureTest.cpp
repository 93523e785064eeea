// A self-install that fails leaves the Tracker add-ons folder exactly as it
// was: Paste started directly by an ordinary user, who answers "Move",
// from a folder it cannot write on another file system than the boot
// volume (so the move copies, and the original cannot be removed), and
// through /proc/self/fd/N (a link that can never be removed). The trace
// is the failure trace, the original stays, and the Tracker folder holds
// what it held before, the same entries with the same contents.
//
// As root the runs are made as a user id of no one's (setpriv); as an
// ordinary user, as that user, with the folder made read-only.
#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "LaunchTrace.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using wellkit::test::IsolatedEnv;
using wellkit::test::RunResult;

TEST(InstallFailureTest, AFailedMoveLeavesTheTrackerFolderAsItWas)
{
	WELLKIT_SKIP_UNLESS_BUILT("Dropwell");
	const std::string built = wellkit::test::addon_path("Dropwell");
	// Root may remove what it likes, so the runs are then made as a user
	// id that no one has.
	const bool as_root = geteuid() == 0;
	const uid_t user = as_root ? 61500 : geteuid();
	if (as_root && access("/usr/bin/setpriv", X_OK) != 0)
		GTEST_SKIP() << "setpriv is missing (util-linux): no ordinary user to start Paste as";
	// The copy finds the platform library in the build, which that user
	// must be able to reach: a build below a private folder (mode 0700, as
	// mktemp -d makes) keeps every other user out.
	const std::string library =
	    built.substr(0, built.rfind('/')) + "/../lib/libwellkit-platform.so";
	if (as_root &&
	    !wellkit::test::run_process({"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
	                                 "--regid=" + std::to_string(user), "--clear-groups", "--",
	                                 "/bin/sh", "-c", "test -r \"$0\"", library},
	                                {})
	         .exited(0))
		GTEST_SKIP() << "an ordinary user cannot reach " << library
		             << " (a folder above the build is private), so Paste cannot start as one";

	const struct {
		const char* what;
		bool through_proc; // started as /proc/self/fd/3
		bool older_entry;  // the Tracker folder holds a Dropwell already
	} cases[] = {
	    {"from a read-only folder on another file system, none installed", false, false},
	    {"from a read-only folder on another file system, an older one installed", false, true},
	    {"through /proc/self/fd/3, an older one installed", true, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv env("answer 1\n");
		ASSERT_TRUE(env.ok());
		WELLKIT_SKIP_IF_MISSING(wellkit::test::no_other_file_system(env.root()));
		const std::string tracker = env.tracker_addons();
		ASSERT_TRUE(wellkit::test::make_dirs(tracker));
		if (c.older_entry) {
			ASSERT_TRUE(wellkit::test::write_file(tracker + "/Dropwell", "an older version\n"));
			ASSERT_TRUE(wellkit::test::write_file(tracker + "/3", "another add-on\n"));
		}
		ASSERT_TRUE(wellkit::test::chown_tree(env.root(), user));

		char pattern[] = "/dev/shm/wellkit-install-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		const std::string folder = pattern;
		const std::string start = folder + "/Dropwell";
		const std::string bytes = wellkit::test::read_file(built);
		ASSERT_TRUE(wellkit::test::write_file(start, bytes));
		ASSERT_EQ(chmod(start.c_str(), 0755), 0);
		// Readable and searchable by all, writable by no one but root.
		ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

		std::vector<std::string> argv;
		if (as_root)
			argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
			        "--regid=" + std::to_string(user), "--clear-groups", "--"};
		if (c.through_proc) {
			argv.insert(argv.end(),
			            {"/bin/sh", "-c", "exec 3<\"$0\" && exec /proc/self/fd/3", start});
		} else {
			argv.push_back(start);
		}
		const std::map<std::string, std::string> before = wellkit::test::folder_entries(tracker);
		const RunResult result = env.run(argv);
		EXPECT_TRUE(result.exited(0)) << result.describe();
		// Through the link the home test sees the file it leads to.
		EXPECT_EQ(result.out, wellkit::test::launch_trace("Dropwell", folder + "/",
		                                                  wellkit::test::kMoveFailed));
		EXPECT_EQ(result.err, wellkit::test::offer_block("Dropwell", "Hi! I'm Dropwell 001 !"));
		EXPECT_EQ(wellkit::test::folder_entries(tracker), before);
		EXPECT_EQ(wellkit::test::read_file(start), bytes);

		(void)chmod(folder.c_str(), 0755);
		wellkit::test::remove_tree(folder);
	}
}

} // namespace
