// What belongs to someone else, and what cannot be used, through the real
// host: an add-on another user owns or may change is not loaded, another
// user's clipboard or settings folder is not used, a boot volume that
// cannot hold the clipboard is named with its reason before anything runs,
// and a file whose attribute names the kernel will not list leaves the
// clipboard as it was. Cases that need another user run as root with a
// user id of no one's (setpriv, chown) and are skipped, saying so,
// otherwise.
#include <gtest/gtest.h>

#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "Dumps.h"
#include "Fixture.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "PasteTrace.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "Store.h"
#include "TempDir.h"
#include "Xattr.h"

using namespace std::string_literals;

namespace wellkit::test {
namespace {

// A user id that no one has: the other user of these tests.
constexpr uid_t kOtherUser = 61500;

const char kAddOnRule[] = " (an add-on runs as you: only your own files and root's, in folders "
                          "no one else may write, are loaded)";

const char kOwnerRule[] = ", so it is not used (it must be yours, and others may not write it)";

bool as_root()
{
	return geteuid() == 0;
}

// argv run as kOtherUser when this is root (an ordinary user runs it as
// itself).
std::vector<std::string> as_ordinary_user(std::vector<std::string> argv)
{
	if (!as_root())
		return argv;
	std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kOtherUser),
	                                    "--regid=" + std::to_string(kOtherUser), "--clear-groups",
	                                    "--"};
	wrapped.insert(wrapped.end(), argv.begin(), argv.end());
	return wrapped;
}

// Why an ordinary user cannot run the host here, or "" when one can.
std::string no_ordinary_user()
{
	if (!as_root())
		return "";
	if (access("/usr/bin/setpriv", X_OK) != 0)
		return "setpriv is missing (util-linux): no ordinary user to run the host as";
	const std::string library = addon_dir() + "/../lib/libwellkit-platform.so";
	if (!run_process(as_ordinary_user({"/bin/sh", "-c", "test -x \"$0\" && test -r \"$1\"",
	                                   host_path(), library}),
	                 {})
	         .exited(0))
		return "an ordinary user cannot reach the build (a folder above it is private)";
	return "";
}

// The boot volume's folder in WELLKIT_BOOT cannot be used: the host says
// which folder and why on standard error and exits with 1, nothing run and
// nothing made.
TEST(Trust, AnUnusableBootVolumeIsNamedWithItsReasonAndNothingRuns)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell");
	std::string too_long = "/x";
	while (too_long.size() <= 4096)
		too_long += "/" + std::string(250, 'b');
	const struct Case {
		const char* what;
		bool ordinary_user; // run as an ordinary user, who cannot write a 0555 folder
		// Makes what WELLKIT_BOOT names below the test's folder; returns
		// the folder's value.
		std::function<std::string(IsolatedEnv&)> make;
		// What follows "cannot use the boot volume BOOT (WELLKIT_BOOT): ";
		// BOOT stands for the value.
		std::string reason;
	} cases[] = {
	    {"a file", false,
	     [](IsolatedEnv& env) { return write_file(env.file("file"), "x") ? env.file("file") : ""; },
	     "BOOT is not a folder"},
	    {"the null device", false, [](IsolatedEnv&) { return std::string("/dev/null"); },
	     "BOOT is not a folder"},
	    {"a folder of /proc", false, [](IsolatedEnv&) { return std::string("/proc/self"); },
	     "cannot make BOOT/home: "},
	    {"an unwritable folder", true,
	     [](IsolatedEnv& env) {
		     const std::string folder = env.file("locked");
		     return mkdir(folder.c_str(), 0555) == 0 ? folder : "";
	     },
	     "cannot make BOOT/home: Permission denied"},
	    {"a path longer than PATH_MAX", false,
	     [&](IsolatedEnv& env) { return env.file("long") + too_long; },
	     "its path is longer than the system allows"},
	    {"a dangling link", false,
	     [](IsolatedEnv& env) {
		     return symlink(env.file("nowhere/boot").c_str(), env.file("dangling").c_str()) == 0
		                ? env.file("dangling")
		                : "";
	     },
	     "BOOT is a symbolic link to nothing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.ordinary_user && !no_ordinary_user().empty()) {
			std::printf("skipped \"%s\": %s\n", c.what, no_ordinary_user().c_str());
			continue;
		}
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		const std::string target = env.file("target");
		ASSERT_TRUE(write_file(target, "data"));
		const std::string boot = c.make(env);
		ASSERT_FALSE(boot.empty());
		if (c.ordinary_user && as_root()) {
			ASSERT_TRUE(chown_tree(env.root(), kOtherUser));
		}
		env.set("WELLKIT_BOOT", boot);
		std::vector<std::string> argv = host_command(env.root(), "Dropwell", {target});
		if (c.ordinary_user)
			argv = as_ordinary_user(argv);
		const RunResult result = env.run(argv);
		EXPECT_TRUE(result.exited(1)) << result.describe();
		EXPECT_EQ(result.out, "");
		std::string reason = c.reason;
		const size_t boot_at = reason.find("BOOT");
		if (boot_at != std::string::npos)
			reason.replace(boot_at, 4, boot);
		const std::string said =
		    "wellkit: cannot use the boot volume " + boot + " (WELLKIT_BOOT): " + reason;
		EXPECT_EQ(result.err.substr(0, said.size()), said);
		EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
		EXPECT_EQ(attributes_of(target), Attributes{});
		// Nothing of the path is made, not even the folders it could.
		EXPECT_NE(access(env.file("long").c_str(), F_OK), 0);
		EXPECT_NE(access(env.file("nowhere").c_str(), F_OK), 0);
	}
}

// An add-on that another user owns, or that its group or others may write,
// or that lies in a folder of that kind, is not loaded: the host names the
// file or folder and why, and exits with 1; `--list` still lists it on
// standard output and marks it on standard error. The same add-on in a
// folder of the user's own runs.
TEST(Trust, AnAddOnAnotherUserOwnsOrMayChangeIsNotLoaded)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell");
	const std::string bytes = read_file(addon_path("Dropwell"));
	const struct Case {
		const char* what;
		bool needs_root; // gives a file to another user
		mode_t file_mode;
		mode_t folder_mode;
		uid_t owner;       // 0 stands for this user
		bool through_link; // the Tracker folder holds a link to a file in "elsewhere"
		// What follows "refused: "; FILE and FOLDER stand for the add-on's
		// path and its folder. Empty: the add-on runs.
		std::string refusal;
	} cases[] = {
	    {"the user's own add-on", false, 0755, 0755, 0, false, ""},
	    {"another user's add-on in a folder anyone may write", true, 0777, 0777, kOtherUser, false,
	     "FILE belongs to user 61500"},
	    {"another user's add-on", true, 0755, 0755, kOtherUser, false,
	     "FILE belongs to user 61500"},
	    {"an add-on others may write", false, 0757, 0755, 0, false,
	     "FILE may be written by others"},
	    {"an add-on its group may write", false, 0775, 0755, 0, false,
	     "FILE may be written by its group"},
	    {"a Tracker folder anyone may write", false, 0755, 0777, 0, false,
	     "its folder FOLDER may be written by its group and others"},
	    {"a link to an add-on in a folder others may write", false, 0755, 0757, 0, true,
	     "its folder FOLDER may be written by others"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.needs_root && !as_root()) {
			std::printf("skipped \"%s\": only root can give a file to another user\n", c.what);
			continue;
		}
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		const std::string tracker = env.tracker_addons();
		ASSERT_TRUE(make_dirs(tracker));
		const std::string folder = c.through_link ? env.file("elsewhere") : tracker;
		ASSERT_TRUE(make_dirs(folder));
		const std::string file = folder + "/Dropwell";
		ASSERT_TRUE(write_file(file, bytes));
		if (c.through_link) {
			ASSERT_EQ(symlink(file.c_str(), (tracker + "/Dropwell").c_str()), 0);
		}
		ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
		ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
		if (c.owner != 0) {
			ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
		}
		const std::string target = env.file("target");
		ASSERT_TRUE(write_file(target, "data"));
		ASSERT_TRUE(env.run({CLIPBOARD_TOOL_PATH, "set", "name=Tag", "value=theirs"}).exited(0));

		const RunResult run = env.run({host_path(), "--folder", env.root(), "Dropwell", target});
		const RunResult list = env.run({host_path(), "--list"});
		EXPECT_TRUE(list.exited(0)) << list.describe();
		EXPECT_EQ(list.out, "Dropwell\n");
		if (c.refusal.empty()) {
			EXPECT_TRUE(run.exited(0)) << run.describe();
			EXPECT_EQ(attributes_of(target), (Attributes{{"Tag", "theirs\0"s}}));
			EXPECT_EQ(list.err, "");
			continue;
		}
		std::string refusal = c.refusal;
		const size_t file_at = refusal.find("FILE");
		if (file_at != std::string::npos)
			refusal.replace(file_at, 4, tracker + "/Dropwell");
		const size_t folder_at = refusal.find("FOLDER");
		if (folder_at != std::string::npos)
			refusal.replace(folder_at, 6, folder);
		EXPECT_TRUE(run.exited(1)) << run.describe();
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err,
		          "wellkit: cannot load Dropwell: refused: " + refusal + kAddOnRule + "\n");
		EXPECT_EQ(attributes_of(target), Attributes{});
		EXPECT_EQ(list.err,
		          "wellkit: Dropwell would not be loaded: refused: " + refusal + kAddOnRule + "\n");
	}
}

// A clipboard or settings folder, store or lock that another user owns,
// or that others may write, is not used: Paste says why on standard error
// and takes its "Could not lock clipboard." path, so the other user's
// record never reaches the user's file, and the store stays as it was.
TEST(Trust, AClipboardAnotherUserOwnsOrOthersMayWriteIsNotUsed)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell");
	const std::string kSettings = "/boot/home/config/settings";
	const std::string kFolder = kSettings + "/wellkit/clipboard";
	const struct Case {
		const char* what;
		std::string platform_path; // what is changed
		mode_t mode;               // its new mode
		uid_t owner;               // its new owner; 0 leaves it
		std::string kind;
		std::string why;
	} cases[] = {
	    {"another user's clipboard folder anyone may write", kFolder, 0777, kOtherUser,
	     "clipboard folder", "belongs to user 61500"},
	    {"another user's settings folder", kSettings + "/wellkit", 0700, kOtherUser,
	     "settings folder", "belongs to user 61500"},
	    {"another user's store", kFolder + "/system", 0600, kOtherUser, "clipboard store",
	     "belongs to user 61500"},
	    {"another user's lock", kFolder + "/.system.lock", 0600, kOtherUser, "clipboard lock",
	     "belongs to user 61500"},
	    {"a settings folder others may write", kSettings, 0757, 0, "settings folder",
	     "may be written by others"},
	    {"a store others may write", kFolder + "/system", 0606, 0, "clipboard store",
	     "may be written by others"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.owner != 0 && !as_root()) {
			std::printf("skipped \"%s\": only root can give a file to another user\n", c.what);
			continue;
		}
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		ASSERT_TRUE(env.run({CLIPBOARD_TOOL_PATH, "set", "name=Tag", "value=theirs"}).exited(0));
		const std::string changed = env.boot_path(c.platform_path);
		ASSERT_EQ(chmod(changed.c_str(), c.mode), 0);
		if (c.owner != 0) {
			ASSERT_EQ(chown(changed.c_str(), c.owner, c.owner), 0);
		}
		const std::string store = read_store(env.boot()).bytes;
		const std::string target = env.file("target");
		ASSERT_TRUE(write_file(target, "data"));

		const RunResult result = env.run(host_command(env.root(), "Dropwell", {target}));
		// The host ends the run saying the clipboard could not be opened.
		EXPECT_TRUE(result.exited(4)) << result.describe();
		EXPECT_EQ(result.out, kPasteBanner + paste_refs(1) + "Could not lock clipboard.\n\n");
		EXPECT_EQ(result.err, "wellkit: the " + c.kind + " " + changed + " " + c.why + kOwnerRule +
		                          "\nwellkit: could not open the clipboard: not allowed "
		                          "(B_NOT_ALLOWED)\n");
		EXPECT_EQ(attributes_of(target), Attributes{});
		EXPECT_EQ(read_store(env.boot()).bytes, store);
	}
}

// A file with more attribute names than the kernel lists (64 KiB of them,
// here 6,000 on a tmpfs): the window has no rows, and the Copy or Cut
// pressed there leaves the clipboard as it was and the file whole, with
// standard error saying why.
TEST(Trust, AFileWhoseNamesCannotBeListedLeavesTheClipboardAndTheFileAlone)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dupwell", "Snipwell");
	char pattern[] = "/dev/shm/wellkit-names-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		GTEST_SKIP() << "no /dev/shm tmpfs to hold that many attribute names";
	const std::string folder = pattern;
	const std::string subject = folder + "/subject";
	ASSERT_TRUE(write_file(subject, "data"));
	std::vector<std::string> names;
	for (int i = 0; i < 6000; i++) {
		char name[32];
		std::snprintf(name, sizeof name, "attribute-name-%05d", i);
		names.push_back(name);
		if (!set_xattr(subject, name, "v\0"s)) {
			(void)remove_tree(folder);
			GTEST_SKIP() << "/dev/shm holds no 6,000 attribute names";
		}
	}
	std::vector<char> list(XATTR_LIST_MAX);
	if (listxattr(subject.c_str(), list.data(), list.size()) >= 0 || errno != E2BIG) {
		(void)remove_tree(folder);
		GTEST_SKIP() << "the kernel lists all 6,000 names here";
	}

	const struct {
		const char* addon;
		const char* script;
	} cases[] = {{"Dupwell", "press Copy\n"}, {"Snipwell", "press Cut\n"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.addon);
		IsolatedEnv env(c.script);
		ASSERT_TRUE(env.ok());
		ASSERT_TRUE(env.run({CLIPBOARD_TOOL_PATH, "set", "name=Tag", "value=kept"}).exited(0));
		const std::string store = read_store(env.boot()).bytes;

		const RunResult result = env.run(host_command(folder, c.addon, {subject}));
		// The emptying commit is refused, and the host says so.
		EXPECT_TRUE(result.exited(4)) << result.describe();
		EXPECT_EQ(fold_dumps(result.out, DumpCode::kHidden), SelectionTrace(c.addon)
		                                                         .listed(0)
		                                                         .received()
		                                                         .transfer()
		                                                         .line("Could not commit remove "
		                                                               "action.\n")
		                                                         .closed());
		EXPECT_EQ(result.err,
		          "wellkit: cannot list the attribute names of " + subject +
		              ": the list is longer than the 65,536 bytes the system hands out\n"
		              "wellkit: the clipboard is left as it was: the attribute names of " +
		              subject +
		              " could not be listed\nwellkit: beep\n"
		              "wellkit: could not write to the clipboard: not allowed (B_NOT_ALLOWED)\n");
		EXPECT_EQ(read_store(env.boot()).bytes, store);
		size_t whole = 0;
		for (const std::string& name : names)
			whole += get_xattr(subject, name) == "v\0"s ? 1 : 0;
		EXPECT_EQ(whole, names.size());
	}
	EXPECT_TRUE(remove_tree(folder));
}

} // namespace
} // namespace wellkit::test
