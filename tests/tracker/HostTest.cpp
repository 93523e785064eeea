// End-to-end tests of the host: the real wellkit program runs the test
// add-on in an isolated boot volume, and its standard output, standard
// error, exit status and the files' attributes are compared exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BuiltPaths.h"
#include "HostCommand.h"
#include "IsolatedEnv.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

const std::string kTestAddOn = TEST_ADDON_PATH;
const std::string kNoEntry = NO_ENTRY_PATH;

// Replaces every "@" in text with folder.
std::string with_folder(std::string text, const std::string& folder)
{
	for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
		text.replace(at, 1, folder);
		at += folder.size();
	}
	return text;
}

// The host's lines for a Tracker add-ons folder (host path tracker) that
// does not hold the add-on name, or holds none.
std::string install_hint()
{
	char* real = realpath(addon_dir().c_str(), nullptr);
	const std::string built = real != nullptr ? real : addon_dir();
	std::free(real);
	return "wellkit: to install an add-on, start its file as a program and answer \"Move\" (it "
	       "moves itself into that folder), or copy the file there (this build's add-ons are "
	       "in " +
	       built + "); or name an add-on by the path of its file\n";
}

// The host's lines for an add-on name that is not installed; installed:
// some other add-on is, none near the name.
std::string no_addon_named(const std::string& name, const std::string& tracker,
                           bool installed = false)
{
	return "wellkit: no add-on named \"" + name + "\" in /boot/home/config/add-ons/Tracker (" +
	       tracker + ")\n" +
	       (installed ? "wellkit: 'wellkit --list' lists the installed add-ons\n" : "") +
	       install_hint();
}

// The host's line for a write of the test add-on's attribute that a
// symbolic link refuses.
std::string link_refuses(const std::string& path)
{
	return "wellkit: could not write the attribute \"test.seen\" onto " + path +
	       ": not allowed (B_NOT_ALLOWED)\n";
}

[[nodiscard]] bool copy_program(const std::string& from, const std::string& to)
{
	std::string bytes = read_file(from);
	return !bytes.empty() && write_file(to, bytes) && chmod(to.c_str(), 0755) == 0;
}

// Every test gets a fresh boot volume and a shown folder F holding
//   a        a file with test.note "first"
//   b        a file with test.note "second"
//   link     a symbolic link to a
//   sub/     a folder, and sublink, a symbolic link to it
//   text     a file that is not an add-on
class HostTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(env_.ok());
		ASSERT_TRUE(is_built(host_path())) << host_path();
		folder_ = env_.file("shown");
		ASSERT_TRUE(make_dirs(folder_ + "/sub"));
		ASSERT_TRUE(write_file(folder_ + "/a", "A"));
		ASSERT_TRUE(write_file(folder_ + "/b", "B"));
		ASSERT_TRUE(write_file(folder_ + "/text", "not an add-on\n"));
		ASSERT_TRUE(set_xattr(folder_ + "/a", "test.note", std::string("first", 6)));
		ASSERT_TRUE(set_xattr(folder_ + "/b", "test.note", std::string("second", 7)));
		ASSERT_EQ(symlink("a", (folder_ + "/link").c_str()), 0);
		ASSERT_EQ(symlink("sub", (folder_ + "/sublink").c_str()), 0);
	}

	// Runs wellkit with args, from the folder cwd (default: the shown one).
	RunResult host(const std::vector<std::string>& args, const std::string& cwd = "") const
	{
		std::vector<std::string> argv = {host_path()};
		argv.insert(argv.end(), args.begin(), args.end());
		return run_in(cwd.empty() ? folder_ : cwd, argv);
	}

	// Runs argv from the folder cwd.
	RunResult run_in(const std::string& cwd, const std::vector<std::string>& argv) const
	{
		std::vector<std::string> shell = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"",
		                                  "sh", cwd};
		shell.insert(shell.end(), argv.begin(), argv.end());
		return env_.run(shell);
	}

	std::string f(const std::string& name) const { return folder_ + "/" + name; }

	IsolatedEnv env_;
	std::string folder_;
};

// What the test add-on prints for refs to a then b, in that order.
const char kTwoRefs[] = "TestAddOn -- process_refs() constructed\n"
                        "folder: @\n"
                        "be_app: application/x-vnd.Wellkit-Tracker\n"
                        "refs: 2, type 0x52524546\n"
                        "ref 0: @/b\n"
                        "  note: \"second\"\n"
                        "  seen: 4\n"
                        "ref 1: @/a\n"
                        "  note: \"first\"\n"
                        "  seen: 4\n"
                        "clipboard before: (none)\n"
                        "clipboard after: b a (committed)\n";

// What it prints for no refs, with the folder sub/ shown.
const char kNoRefsInSub[] = "TestAddOn -- process_refs() constructed\n"
                            "folder: @/sub\n"
                            "be_app: application/x-vnd.Wellkit-Tracker\n"
                            "refs: none\n"
                            "clipboard before: (none)\n"
                            "clipboard after:  (committed)\n";

TEST_F(HostTest, CallsTheAddOnWithTheSelectionInOrder)
{
	struct Case {
		const char* what;
		std::vector<std::string> args; // "@" stands for the shown folder
		const char* cwd;               // relative to the shown folder, "" for itself
		const char* out;
		std::vector<const char*> seen; // entries that got test.seen
		int status = 0;
		std::string err = ""; // "@" stands for the shown folder
	};
	const Case cases[] = {
	    {"two paths, first selected first", {kTestAddOn, "@/b", "@/a"}, "", kTwoRefs, {"b", "a"}},
	    {"relative paths and --folder",
	     {"--folder", "@", kTestAddOn, "b", "a"},
	     "",
	     kTwoRefs,
	     {"b", "a"}},
	    {"options end at --", {"--", kTestAddOn, "@/b", "@/a"}, "", kTwoRefs, {"b", "a"}},
	    // The file managers' actions name no folder: it is the first file's.
	    {"--folder-of-first, from elsewhere",
	     {"--folder-of-first", kTestAddOn, "@//b", "@/a"},
	     "sub",
	     kTwoRefs,
	     {"b", "a"}},
	    {"--folder-of-first with a relative path",
	     {"--folder-of-first", "--", kTestAddOn, "../b", "../a"},
	     "sub",
	     kTwoRefs,
	     {"b", "a"}},
	    {"--folder-of-first with a bare name: the current folder",
	     {"--folder-of-first", kTestAddOn, "b", "@/a"},
	     "",
	     kTwoRefs,
	     {"b", "a"}},
	    {"--folder-of-first without a path: the current folder",
	     {"--folder-of-first", kTestAddOn},
	     "sub",
	     kNoRefsInSub,
	     {}},
	    {"--folder-of-first with a folder selected: the folder that holds it",
	     {"--folder-of-first", kTestAddOn, "@/sub/"},
	     "sub",
	     "TestAddOn -- process_refs() constructed\n"
	     "folder: @\n"
	     "be_app: application/x-vnd.Wellkit-Tracker\n"
	     "refs: 1, type 0x52524546\n"
	     "ref 0: @/sub\n"
	     "  note: error 0x80006003\n"
	     "  seen: 4\n"
	     "clipboard before: (none)\n"
	     "clipboard after: sub (committed)\n",
	     {}},
	    {"a symbolic link stands for itself",
	     {kTestAddOn, "@/link"},
	     "",
	     "TestAddOn -- process_refs() constructed\n"
	     "folder: @\n"
	     "be_app: application/x-vnd.Wellkit-Tracker\n"
	     "refs: 1, type 0x52524546\n"
	     "ref 0: @/link\n"
	     "  note: error 0x8000000f\n"
	     "  seen: -2147483633\n"
	     "clipboard before: (none)\n"
	     "clipboard after: link (committed)\n",
	     {},
	     4,
	     link_refuses("@/link")},
	    {"no path: no refs field, the current folder is shown",
	     {kTestAddOn},
	     "sub",
	     kNoRefsInSub,
	     {}},
	    {"--folder through a link shows the folder itself",
	     {"--folder=@/sublink", kTestAddOn},
	     "",
	     kNoRefsInSub,
	     {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv fresh; // each case starts with an empty clipboard
		env_.set("WELLKIT_BOOT", fresh.boot());
		for (const char* name : {"a", "b"})
			(void)remove_xattr(f(name), "test.seen");
		std::vector<std::string> args;
		for (const std::string& arg : c.args)
			args.push_back(with_folder(arg, folder_));
		RunResult r = host(args, c.cwd[0] ? f(c.cwd) : "");
		ASSERT_TRUE(r.exited(c.status)) << r.describe();
		EXPECT_EQ(r.out, with_folder(c.out, folder_));
		EXPECT_EQ(r.err, with_folder(c.err, folder_));
		std::vector<std::string> seen;
		for (const char* name : {"b", "a"}) {
			if (get_xattr(f(name), "test.seen") == std::string("yes", 4))
				seen.push_back(name);
		}
		EXPECT_EQ(seen, std::vector<std::string>(c.seen.begin(), c.seen.end()));
	}
}

TEST_F(HostTest, RefusesWhatItCannotRunAndCallsNothing)
{
	struct Case {
		const char* what;
		std::vector<std::string> args;
		int exit_code;
		std::string err; // exact, or a prefix when it ends in "..."
	};
	const Case cases[] = {
	    {"missing PATH after a good one",
	     {kTestAddOn, "@/a", "@/missing"},
	     1,
	     "wellkit: no such file: @/missing\n"},
	    {"PATH under a file", {kTestAddOn, "@/a/x"}, 1, "wellkit: no such file: @/a/x\n"},
	    {"add-on name not installed",
	     {"TestAddOn", "@/a"},
	     1,
	     no_addon_named("TestAddOn", env_.tracker_addons())},
	    {"an add-on path in the boot volume names its host folder",
	     {"/boot/home/Addon", "@/a"},
	     1,
	     "wellkit: no such file: /boot/home/Addon (" + env_.boot() + "/home/Addon)\n"},
	    {"a selected path in the boot volume names its host folder",
	     {kTestAddOn, "/boot/home/gone"},
	     1,
	     "wellkit: no such file: /boot/home/gone (" + env_.boot() + "/home/gone)\n"},
	    {"a shown folder in the boot volume names its host folder",
	     {"--folder", "/boot/none", kTestAddOn},
	     1,
	     "wellkit: no such folder: /boot/none (" + env_.boot() + "/none)\n"},
	    {"add-on path missing",
	     {"@/none/Addon", "@/a"},
	     1,
	     "wellkit: no such file: @/none/Addon\n"},
	    {"a file that is not an add-on", {"@/text", "@/a"}, 1, "wellkit: cannot load @/text: ..."},
	    {"a folder as the add-on", {"@/sub", "@/a"}, 1, "wellkit: cannot load @/sub: ..."},
	    {"an ELF without process_refs",
	     {kNoEntry, "@/a"},
	     1,
	     "wellkit: " NO_ENTRY_PATH " has no process_refs entry\n"},
	    {"missing folder",
	     {"--folder", "@/gone", kTestAddOn},
	     1,
	     "wellkit: no such folder: @/gone\n"},
	    {"folder that is a file",
	     {"--folder", "@/a", kTestAddOn},
	     1,
	     "wellkit: not a folder: @/a\n"},
	    {"no arguments", {}, 2, "wellkit: no add-on given\n..."},
	    {"unknown option", {"--bogus", kTestAddOn}, 2, "wellkit: unknown option --bogus\n..."},
	    {"option without its value", {"--folder"}, 2, "wellkit: --folder needs a value\n..."},
	    {"--list with more", {"--list", "x"}, 2, "wellkit: --list takes no other arguments\n..."},
	    {"--png alone", {"--png", "@"}, 2, "wellkit: --png goes with --resources\n..."},
	    {"--version with more",
	     {"--version", kTestAddOn},
	     2,
	     "wellkit: --version takes no other arguments\n..."},
	    {"--jobs of none",
	     {"--jobs", "0", kTestAddOn},
	     2,
	     "wellkit: --jobs needs a whole number from 1 to 1024\n..."},
	    {"--jobs not a number",
	     {"--jobs=2x", kTestAddOn},
	     2,
	     "wellkit: --jobs needs a whole number from 1 to 1024\n..."},
	    {"--jobs past the most",
	     {"--jobs", "1025", kTestAddOn},
	     2,
	     "wellkit: --jobs needs a whole number from 1 to 1024\n..."},
	    {"--jobs without an add-on to run",
	     {"--jobs", "2", "--list"},
	     2,
	     "wellkit: --jobs goes with an add-on to run\n..."},
	    {"two ways to the folder",
	     {"--folder", "@", "--folder-of-first", kTestAddOn, "@/a"},
	     2,
	     "wellkit: --folder and --folder-of-first cannot go together\n..."},
	    {"undo with a path", {"undo", "@/a"}, 2, "wellkit: undo takes no argument @/a\n..."},
	    {"undo with a folder",
	     {"--folder", "@", "undo"},
	     2,
	     "wellkit: undo takes no options but --log and --list\n..."},
	    {"undo --list twice",
	     {"undo", "--list", "--list"},
	     2,
	     "wellkit: undo takes no argument --list\n..."},
	    {"--no-undo with undo", {"--no-undo", "undo"}, 2, "wellkit: undo takes no options but..."},
	    {"--no-undo with --list", {"--no-undo", "--list"}, 2, "wellkit: --no-undo goes with..."},
	    {"an add-on named undo, after --", {"--", "undo", "@/a"}, 1, "wellkit: no add-on named..."},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> args;
		for (const std::string& arg : c.args)
			args.push_back(with_folder(arg, folder_));
		RunResult r = host(args);
		EXPECT_TRUE(r.exited(c.exit_code)) << r.describe();
		EXPECT_EQ(r.out, "");
		std::string expected = with_folder(c.err, folder_);
		if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
			expected.resize(expected.size() - 3);
			EXPECT_EQ(r.err.substr(0, expected.size()), expected);
			EXPECT_GT(r.err.size(), expected.size());
		} else {
			EXPECT_EQ(r.err, expected);
		}
		EXPECT_EQ(get_xattr(f("a"), "test.seen"), std::nullopt);
	}
}

// A word of the user's that a usage message repeats (an option, a
// subcommand's argument) is shown escaped, so that the message is plain
// text wherever standard error goes (a pipe, a log), not only on a
// terminal, where the platform escapes whatever is written.
TEST_F(HostTest, AWordAUsageMessageRepeatsIsShownEscaped)
{
	const std::string csi = "\xc2\x9b"; // an encoded CSI
	const std::pair<std::vector<std::string>, std::string> cases[] = {
	    {{"--\x1b]2;owned\x07", kTestAddOn}, "unknown option --\\x1b]2;owned\\x07"},
	    {{"--fold\x1b[2J"}, "unknown option --fold\\x1b[2J"},
	    {{"integrate", csi + "1m"}, "integrate takes no argument \\xc2\\x9b1m"},
	    {{"undo", "caf\xc3\xa9\r"}, "undo takes no argument caf\\xc3\\xa9\\x0d"},
	    // Plain text, UTF-8 included, is shown as it is.
	    {{"--caf\xc3\xa9"}, "unknown option --caf\xc3\xa9"},
	};
	for (const auto& [args, message] : cases) {
		SCOPED_TRACE(message);
		RunResult r = host(args);
		EXPECT_TRUE(r.exited(2)) << r.describe();
		EXPECT_EQ(r.err, "wellkit: " + message + "\nTry 'wellkit --help' for more.\n");
	}
}

// Many entries of one folder are confirmed from the folder's listing, and
// what the listing cannot confirm is looked up on its own: the refs still
// come in order, a link still stands for itself even when it leads
// nowhere, and a missing entry among many is still refused by name. In the
// large folder the listing stops before it has seen every entry.
TEST_F(HostTest, ManyEntriesOfOneFolderAreCheckedEachInOrder)
{
	auto numbered = [](const std::string& folder, int count) {
		std::vector<std::string> paths;
		for (int i = 0; i < count; i++) {
			char name[16];
			std::snprintf(name, sizeof(name), "/n%04d", i);
			paths.push_back(folder + name);
			if (!write_file(paths.back(), ""))
				paths.clear();
		}
		return paths;
	};
	auto listed_refs = [](const std::string& out) {
		std::vector<std::string> refs;
		for (size_t at = out.find("\nref "); at != std::string::npos;
		     at = out.find("\nref ", at + 1)) {
			const size_t path = out.find(": ", at) + 2;
			refs.push_back(out.substr(path, out.find('\n', path) - path));
		}
		return refs;
	};
	ASSERT_TRUE(make_dirs(f("many")) && make_dirs(f("big")));
	std::vector<std::string> many = numbered(f("many"), 100);
	ASSERT_EQ(many.size(), 100u);
	ASSERT_EQ(symlink("nowhere", f("many/dangling").c_str()), 0);
	many.insert(many.begin() + 50, f("many/dangling"));
	std::vector<std::string> big = numbered(f("big"), 3000);
	ASSERT_EQ(big.size(), 3000u);
	std::vector<std::string> some_of_big;
	for (size_t i = 0; i < big.size(); i += 40)
		some_of_big.push_back(big[i]);

	// The dangling link takes no attribute: that write fails.
	for (const std::vector<std::string>* paths : {&many, &some_of_big}) {
		std::vector<std::string> args = {kTestAddOn};
		args.insert(args.end(), paths->begin(), paths->end());
		RunResult r = host(args);
		const bool linked = paths == &many;
		ASSERT_TRUE(r.exited(linked ? 4 : 0)) << r.describe();
		EXPECT_EQ(r.err, linked ? link_refuses(f("many/dangling")) : "");
		EXPECT_EQ(listed_refs(r.out), *paths);
	}

	std::vector<std::string> args = {kTestAddOn};
	args.insert(args.end(), many.begin(), many.end());
	args.insert(args.begin() + 80, f("many/n0050x"));
	RunResult r = host(args);
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "wellkit: no such file: " + f("many/n0050x") + "\n");
}

TEST_F(HostTest, ListsAndRunsInstalledAddOnsByName)
{
	std::string tracker = env_.tracker_addons();
	RunResult r = host({"--list"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "wellkit: no add-ons are installed in /boot/home/config/add-ons/Tracker (" +
	                     tracker + ")\n" + install_hint());

	ASSERT_TRUE(make_dirs(tracker + "/Folder"));
	ASSERT_TRUE(copy_program(kTestAddOn, tracker + "/Beta"));
	ASSERT_EQ(symlink("Beta", (tracker + "/Alpha").c_str()), 0);
	ASSERT_EQ(symlink("Gone", (tracker + "/Broken").c_str()), 0);
	ASSERT_EQ(symlink("Folder", (tracker + "/FolderLink").c_str()), 0);
	ASSERT_TRUE(write_file(tracker + "/notes", "a regular file\n"));

	r = host({"--list"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out, "Alpha\nBeta\nnotes\n");
	EXPECT_EQ(r.err, "");

	for (const char* name : {"Alpha", "Beta"}) {
		SCOPED_TRACE(name);
		r = host({name, f("a")});
		ASSERT_TRUE(r.exited(0)) << r.describe();
		EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "TestAddOn -- process_refs() constructed");
	}
	for (const char* name : {"Broken", "Folder", ".", ".."}) {
		SCOPED_TRACE(name);
		r = host({name, f("a")});
		EXPECT_TRUE(r.exited(1)) << r.describe();
		EXPECT_EQ(r.err, no_addon_named(name, tracker, true));
	}
	// A slip of the keyboard gets the nearest installed names.
	const struct {
		const char* name;
		const char* nearest;
	} slips[] = {
	    {"Alpah", "\"Alpha\""}, // two letters swapped
	    {"alpha", "\"Alpha\""}, // a capital missed
	    {"Bet", "\"Beta\""},    // a letter short
	    {"Notes", "\"notes\""}, // one more capital
	    {"Alphx", "\"Alpha\""}, // one letter wrong
	    {"Bota", "\"Beta\""},   {"Aeta", "\"Beta\""}, {"Alpxa", "\"Alpha\""},
	};
	for (const auto& slip : slips) {
		SCOPED_TRACE(slip.name);
		r = host({slip.name, f("a")});
		EXPECT_TRUE(r.exited(1)) << r.describe();
		EXPECT_EQ(r.err, "wellkit: no add-on named \"" + std::string(slip.name) +
		                     "\" in /boot/home/config/add-ons/Tracker (" + tracker +
		                     ")\nwellkit: did you mean " + slip.nearest +
		                     "? 'wellkit --list' lists the installed add-ons\n");
	}
	// Equally near names are all given.
	ASSERT_TRUE(copy_program(kTestAddOn, tracker + "/Bets"));
	r = host({"Bet", f("a")});
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_NE(r.err.find("did you mean \"Beta\" or \"Bets\"? "), std::string::npos) << r.err;
}

TEST_F(HostTest, HelpNamesEveryOptionOnStandardOutput)
{
	RunResult r = host({"--help"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.err, "");
	for (const char* word : {"Usage: wellkit",
	                         "--folder DIR",
	                         "--list",
	                         "--resources FILE",
	                         "--png DIR",
	                         "--help",
	                         "--version",
	                         "--log",
	                         "--jobs N",
	                         "integrate [--remove]",
	                         "wellkit -- integrate",
	                         "/boot/home/config/add-ons/Tracker",
	                         "process_refs",
	                         "\"refs\"",
	                         "WELLKIT_BOOT",
	                         "WELLKIT_UI",
	                         "fltk",
	                         "terminal",
	                         "headless",
	                         "WELLKIT_INPUT",
	                         "desktop\n",
	                         "notification",
	                         "4 once the add-on has returned"})
		EXPECT_NE(r.out.find(word), std::string::npos) << word;
	EXPECT_NE(r.out.find("WELLKIT_SCALE"), std::string::npos);
}

// The version is the project's own, the one the package is named with.
TEST_F(HostTest, VersionIsTheProjectVersion)
{
	RunResult r = host({"--version"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out, "wellkit " WELLKIT_PROJECT_VERSION "\n");
	EXPECT_EQ(r.err, "");
}

// A run without windows on the screen never loads the on-screen backend,
// whose libraries (FLTK, X) are half the cost of starting.
TEST_F(HostTest, AHeadlessRunLoadsNoWindowSystemLibraries)
{
	env_.set("LD_DEBUG", "libs");
	RunResult r = host({kTestAddOn, f("b"), f("a")});
	env_.set("LD_DEBUG", kUnsetVariable);
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out, with_folder(kTwoRefs, folder_));
	ASSERT_NE(r.err.find("libwellkit-platform"), std::string::npos) << "no loader trace";
	for (const char* library : {"libwellkit-fltk", "libfltk", "libX11"})
		EXPECT_EQ(r.err.find(library), std::string::npos) << library << " was loaded";
}

// The add-on file is also a program, and stays both when it is moved away
// from the build.
TEST_F(HostTest, AddOnRunsAsAProgramAndLoadsWhenMoved)
{
	std::string moved = env_.file("elsewhere/Moved");
	ASSERT_TRUE(make_dirs(env_.file("elsewhere")));
	ASSERT_TRUE(copy_program(kTestAddOn, moved));
	for (const std::string& program : {kTestAddOn, moved}) {
		SCOPED_TRACE(program);
		RunResult r = env_.run({program, "one", "two"});
		EXPECT_TRUE(r.exited(3)) << r.describe();
		EXPECT_EQ(r.out, "TestAddOn -- main() constructed, 2 argument(s)\nclipboard: (none)\n");
		EXPECT_EQ(r.err, "");
	}
	RunResult r = host({moved, f("b"), f("a")});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out, with_folder(kTwoRefs, folder_));
}

// The clipboard record one process commits is what the next one finds,
// whether it runs inside the host or on its own.
TEST_F(HostTest, ProcessesShareTheClipboardRecord)
{
	RunResult first = host({kTestAddOn, f("a")});
	ASSERT_TRUE(first.exited(0)) << first.describe();
	EXPECT_NE(first.out.find("clipboard before: (none)\nclipboard after: a (committed)\n"),
	          std::string::npos)
	    << first.out;

	RunResult second = host({kTestAddOn, f("b"), f("link")});
	ASSERT_TRUE(second.exited(4)) << second.describe();
	EXPECT_EQ(second.err, link_refuses(f("link")));
	EXPECT_NE(second.out.find("clipboard before: a\nclipboard after: b link (committed)\n"),
	          std::string::npos)
	    << second.out;

	RunResult direct = env_.run({kTestAddOn});
	EXPECT_TRUE(direct.exited(3)) << direct.describe();
	EXPECT_EQ(direct.out, "TestAddOn -- main() constructed, 0 argument(s)\nclipboard: b link\n");
}

// With --jobs every slice hands its outcome to the host, which reports
// them once, after the last slice: what failed in any of them, and each
// slice whose process ended before it could say. The status covers them
// all.
TEST_F(HostTest, JobsReportTheOutcomeOfEverySliceOnce)
{
	ASSERT_TRUE(write_file(f("killer"), "K"));
	ASSERT_TRUE(set_xattr(f("killer"), "test.note", std::string("kill", 5)));
	const std::string killed = "wellkit: the slice of entries 3 to 3 was ended by signal 9 (" +
	                           std::string(strsignal(SIGKILL)) +
	                           ")\n"
	                           "wellkit: the outcome of entries 3 to 3 is unknown: its process "
	                           "ended before handing it over\n";
	struct Case {
		const char* title;
		std::vector<std::string> selection;
		int status;
		std::string err;
	};
	const Case cases[] = {
	    {"every slice succeeds", {"a", "b", "text"}, 0, ""},
	    {"the last slice's write is refused", {"a", "b", "link"}, 4, link_refuses(f("link"))},
	    {"the last slice is killed", {"a", "b", "killer"}, 128 + SIGKILL, killed},
	    {"a refused write and a killed slice",
	     {"link", "b", "killer"},
	     128 + SIGKILL,
	     killed + link_refuses(f("link"))},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		std::vector<std::string> args = {"--jobs", "3", kTestAddOn};
		args.insert(args.end(), c.selection.begin(), c.selection.end());
		const RunResult r = host(args);
		EXPECT_TRUE(r.exited(c.status)) << r.describe();
		EXPECT_EQ(r.err, c.err);
	}
}

// A relative WELLKIT_BOOT is the folder of that name in the current one,
// for the host, the add-on it runs and an add-on started as a program: they
// find the installed add-ons and share the clipboard there, and nothing
// goes to the default volume.
TEST_F(HostTest, ARelativeBootVolumeIsTakenFromTheCurrentFolder)
{
	env_.set("WELLKIT_BOOT", "relboot");
	const std::string tracker = f("relboot/home/config/add-ons/Tracker");
	RunResult r = host({"--list"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.err, "wellkit: no add-ons are installed in /boot/home/config/add-ons/Tracker (" +
	                     tracker + ")\n" + install_hint());

	ASSERT_TRUE(make_dirs(tracker));
	ASSERT_TRUE(copy_program(kTestAddOn, tracker + "/Beta"));
	r = host({"--list"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out, "Beta\n");
	EXPECT_EQ(r.err, "");

	r = host({"--folder", "sub", "Beta", "b", "a"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.err, "");
	EXPECT_NE(r.out.find("clipboard before: (none)\nclipboard after: b a (committed)\n"),
	          std::string::npos)
	    << r.out;
	RunResult direct = run_in(folder_, {kTestAddOn});
	EXPECT_TRUE(direct.exited(3)) << direct.describe();
	EXPECT_EQ(direct.out, "TestAddOn -- main() constructed, 0 argument(s)\nclipboard: b a\n");
	struct stat st;
	EXPECT_NE(stat(env_.boot().c_str(), &st), 0) << "the default volume was made";

	// From another folder, relboot is another volume.
	r = host({"Beta", f("a")}, f("sub"));
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(r.err, no_addon_named("Beta", f("sub/relboot/home/config/add-ons/Tracker")));

	// Started in a folder that is gone, the host cannot place relboot.
	ASSERT_TRUE(make_dirs(f("gone")));
	r = run_in(f("gone"), {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\" --list", host_path()});
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err,
	          "wellkit: WELLKIT_BOOT is the relative path \"relboot\", and the folder this "
	          "program started in cannot be named: set WELLKIT_BOOT to an absolute folder\n");
}

// An empty WELLKIT_BOOT is refused with a message, by the host before it
// calls anything and by the platform in an add-on started as a program,
// instead of giving way to the default volume.
TEST_F(HostTest, AnEmptyBootVolumeIsRefusedWithAMessage)
{
	env_.set("WELLKIT_BOOT", "");
	const std::string message = "wellkit: WELLKIT_BOOT is set but empty: set it to the folder of "
	                            "the boot volume, or unset it for the default, " +
	                            env_.file("data") + "/wellkit/boot\n";
	for (const std::vector<std::string>& args :
	     {std::vector<std::string>{kTestAddOn, f("a")}, std::vector<std::string>{"--list"},
	      std::vector<std::string>{"TestAddOn", f("a")}}) {
		SCOPED_TRACE(args.front());
		RunResult r = host(args);
		EXPECT_TRUE(r.exited(1)) << r.describe();
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, message);
		EXPECT_EQ(get_xattr(f("a"), "test.seen"), std::nullopt);
	}
	RunResult direct = env_.run({kTestAddOn});
	EXPECT_TRUE(direct.exited(3)) << direct.describe();
	EXPECT_EQ(
	    direct.out,
	    "TestAddOn -- main() constructed, 0 argument(s)\nclipboard: (clipboard not locked)\n");
	EXPECT_EQ(direct.err, message);
	struct stat st;
	EXPECT_NE(stat(env_.file("data/wellkit").c_str(), &st), 0) << "the default volume was made";
}

// A parsed command in one line: the job, then only what differs from a
// default command, the paths as the indices of the words they point at
// (so that they are seen to point into the line itself).
std::string summary(const HostCommand& command, const std::vector<const char*>& words)
{
	static const char* const kModes[] = {"run",       "list",    "resources", "help",
	                                     "integrate", "version", "undo"};
	std::string text = kModes[static_cast<int>(command.mode)];
	if (!command.addon.empty())
		text += " addon=" + command.addon;
	for (const char* path : command.paths) {
		const auto at = std::find(words.begin(), words.end(), path);
		text +=
		    " path=" + (at == words.end() ? std::string("?") : std::to_string(at - words.begin()));
	}
	if (!command.folder.empty())
		text += " folder=" + command.folder;
	if (command.jobs != 1)
		text += " jobs=" + std::to_string(command.jobs);
	if (command.log)
		text += " log";
	if (command.no_undo)
		text += " no-undo";
	if (command.list_undo)
		text += " list-undo";
	if (command.remove)
		text += " remove";
	if (!command.resource_file.empty())
		text += " resources=" + command.resource_file;
	if (!command.png_dir.empty())
		text += " png=" + command.png_dir;
	return text;
}

// The command line read in process: what each line parses into, or its
// message ("error: ..."). A line is its words after the program's name.
TEST(HostCommandTest, EachLineParsesIntoItsJobOrGetsItsMessage)
{
	const std::pair<std::vector<std::string>, std::string> cases[] = {
	    // Runs: options before ADDON only, every word after it a PATH.
	    {{"Addon"}, "run addon=Addon"},
	    {{"Addon", "a", "-b", "--list", "--", "-"},
	     "run addon=Addon path=2 path=3 path=4 path=5 path=6"},
	    {{"--", "-Addon", "--folder"}, "run addon=-Addon path=3"},
	    {{"--", "--", "x"}, "run addon=-- path=3"},
	    {{"-", "x"}, "run addon=- path=2"},
	    {{"--folder", "dir", "Addon", "a"}, "run addon=Addon path=4 folder=dir"},
	    {{"--folder=dir", "Addon"}, "run addon=Addon folder=dir"},
	    {{"--folder", "--list", "Addon"}, "run addon=Addon folder=--list"},
	    {{"--folder", "--", "Addon"}, "run addon=Addon folder=--"},
	    {{"--folder", "a", "--folder", "b", "Addon"}, "run addon=Addon folder=b"},
	    {{"--folder-of-first", "Addon", "x/y/z"}, "run addon=Addon path=3 folder=x/y"},
	    {{"--folder-of-first", "Addon", "z"}, "run addon=Addon path=3"},
	    {{"--folder-of-first", "Addon", "/z//"}, "run addon=Addon path=3 folder=/"},
	    {{"--folder-of-first", "Addon"}, "run addon=Addon"},
	    {{"--jobs", "8", "--log", "--no-undo", "Addon", "a", "b"},
	     "run addon=Addon path=6 path=7 jobs=8 log no-undo"},
	    {{"--jobs=1024", "Addon"}, "run addon=Addon jobs=1024"},
	    {{"--jobs", "0009", "Addon"}, "run addon=Addon jobs=9"},
	    {{"--", "integrate"}, "run addon=integrate"},
	    {{"--", "undo", "a"}, "run addon=undo path=3"},
	    // The other jobs.
	    {{"--list", "--help"}, "help"},
	    {{"--help", "--jobs", "x"}, "help"},
	    {{"-h"}, "help"},
	    {{"--version"}, "version"},
	    {{"--list"}, "list"},
	    {{"--list", "--list"}, "list"},
	    {{"--resources", "f"}, "resources resources=f"},
	    {{"--png=d", "--resources=f"}, "resources resources=f png=d"},
	    {{"integrate"}, "integrate"},
	    {{"integrate", "--remove"}, "integrate remove"},
	    {{"integrate", "--help", "x"}, "help"},
	    {{"undo"}, "undo"},
	    {{"--log", "undo", "--list"}, "undo log list-undo"},
	    {{"--jobs", "2", "undo"}, "undo jobs=2"},
	    {{"undo", "-h"}, "help"},
	    // Usage errors, each with its message.
	    {{}, "error: no add-on given"},
	    {{"--"}, "error: no add-on given"},
	    {{"--log"}, "error: no add-on given"},
	    {{""}, "error: the add-on's name is empty"},
	    {{"--", ""}, "error: the add-on's name is empty"},
	    {{"--bogus", "Addon"}, "error: unknown option --bogus"},
	    {{"--bogus", "--help"}, "error: unknown option --bogus"},
	    {{"-x"}, "error: unknown option -x"},
	    {{"-hh"}, "error: unknown option -hh"},
	    {{"---"}, "error: unknown option ---"},
	    {{"--he"}, "error: unknown option --he"},
	    {{"--lis"}, "error: unknown option --lis"},
	    {{"--fold", "dir", "Addon"}, "error: unknown option --fold"},
	    {{"--folder-of", "Addon"}, "error: unknown option --folder-of"},
	    {{"--folderX", "Addon"}, "error: unknown option --folderX"},
	    {{"--list=yes"}, "error: unknown option --list=yes"},
	    {{"--help=me"}, "error: unknown option --help=me"},
	    {{"--folder"}, "error: --folder needs a value"},
	    {{"--folder="}, "error: --folder= needs a value"},
	    {{"--folder", "", "Addon"}, "error: --folder needs a value"},
	    {{"--jobs"}, "error: --jobs needs a value"},
	    {{"--resources"}, "error: --resources needs a value"},
	    {{"--png="}, "error: --png= needs a value"},
	    {{"--jobs", "0", "Addon"}, "error: --jobs needs a whole number from 1 to 1024"},
	    {{"--jobs", "1025", "Addon"}, "error: --jobs needs a whole number from 1 to 1024"},
	    {{"--jobs", "10000", "Addon"}, "error: --jobs needs a whole number from 1 to 1024"},
	    {{"--jobs", "-1", "Addon"}, "error: --jobs needs a whole number from 1 to 1024"},
	    {{"--jobs", "+2", "Addon"}, "error: --jobs needs a whole number from 1 to 1024"},
	    {{"--folder", "a", "--folder-of-first", "Addon"},
	     "error: --folder and --folder-of-first cannot go together"},
	    {{"--version", "Addon"}, "error: --version takes no other arguments"},
	    {{"--version", "--list"}, "error: --version takes no other arguments"},
	    {{"--log", "integrate"}, "error: integrate takes no options but --remove"},
	    {{"integrate", "--remove", "--remove"}, "error: integrate takes no argument --remove"},
	    {{"integrate", "x", "--help"}, "error: integrate takes no argument x"},
	    {{"--list", "integrate"}, "error: --list takes no other arguments"},
	    {{"--no-undo", "undo"}, "error: undo takes no options but --log and --list"},
	    {{"undo", "--list", "--list"}, "error: undo takes no argument --list"},
	    {{"undo", "x"}, "error: undo takes no argument x"},
	    {{"--no-undo", "--list"}, "error: --no-undo goes with an add-on to run"},
	    {{"--log", "--resources", "f"}, "error: --log goes with an add-on to run"},
	    {{"--jobs", "2", "--list"}, "error: --jobs goes with an add-on to run"},
	    {{"--list", "x"}, "error: --list takes no other arguments"},
	    {{"--list", "--png", "d"}, "error: --list takes no other arguments"},
	    {{"--resources", "f", "x"}, "error: --resources takes only FILE and --png DIR"},
	    {{"--resources", "f", "--folder", "d"}, "error: --resources takes only FILE and --png DIR"},
	    {{"--png", "d", "Addon"}, "error: --png goes with --resources"},
	};
	for (const auto& [words, expected] : cases) {
		std::vector<const char*> argv = {"wellkit"};
		std::string line = "wellkit";
		for (const std::string& word : words) {
			argv.push_back(word.c_str());
			line += " [" + word + "]";
		}
		SCOPED_TRACE(line);
		argv.push_back(nullptr);
		HostCommand command;
		std::string error;
		const bool parsed = HostCommand::parse(int(argv.size() - 1), argv.data(), &command, &error);
		EXPECT_EQ(parsed ? summary(command, argv) : "error: " + error, expected);
		EXPECT_EQ(parsed, error.empty());
	}
}

} // namespace
} // namespace wellkit::test
