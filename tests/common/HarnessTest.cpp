// The harness itself: a test that trusts run_process must be able to trust
// its exit status, its outputs under load, its environment and its timeout.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "Dumps.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

TEST(RunProcess, ReportsExitStatusSignalAndBothOutputs)
{
	struct Case {
		const char* script;
		int exit_code;
		int term_signal;
		const char* out;
		const char* err;
	};
	const Case cases[] = {
	    {"echo out; echo err >&2; exit 3", 3, 0, "out\n", "err\n"},
	    {"printf 'no line end'", 0, 0, "no line end", ""},
	    {"kill -SEGV $$", -1, SIGSEGV, "", ""},
	};
	for (const Case& c : cases) {
		RunResult r = run_process({"/bin/sh", "-c", c.script}, {});
		EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
		EXPECT_EQ(r.term_signal, c.term_signal) << c.script;
		EXPECT_EQ(r.out, c.out) << c.script;
		EXPECT_EQ(r.err, c.err) << c.script;
		EXPECT_FALSE(r.timed_out);
	}
}

// Both outputs far beyond a pipe's buffer while standard input is still
// being fed: a reader that takes one pipe at a time would block forever.
TEST(RunProcess, LargeOutputsAndInputDoNotDeadlock)
{
	std::string input(1 << 20, 'x');
	RunResult r = run_process(
	    {"/bin/sh", "-c", "head -c 400000 /dev/zero >&2; cat; head -c 300000 /dev/zero >&2"}, {},
	    input);
	ASSERT_TRUE(r.exited(0)) << r.describe().substr(0, 200);
	EXPECT_EQ(r.out, input);
	EXPECT_EQ(r.err.size(), 700000u);
}

TEST(RunProcess, EnvironmentDropsDisplayAndAppliesOverrides)
{
	setenv("DISPLAY", ":99", 1);
	setenv("WELLKIT_HARNESS_OUTER", "outer", 1);
	RunResult r = run_process(
	    {"/bin/sh", "-c", "echo \"${DISPLAY-none} ${WELLKIT_HARNESS_OUTER-none} $EXTRA\""},
	    {{"EXTRA", "set"}});
	EXPECT_EQ(r.out, "none outer set\n");
	r = run_process({"/bin/sh", "-c", "echo \"${DISPLAY-none} ${WELLKIT_HARNESS_OUTER-none}\""},
	                {{"DISPLAY", ":5"}, {"WELLKIT_HARNESS_OUTER", kUnsetVariable}});
	EXPECT_EQ(r.out, ":5 none\n");
	unsetenv("DISPLAY");
	unsetenv("WELLKIT_HARNESS_OUTER");
}

TEST(RunProcess, TimeoutKillsTheChildAndItsGroup)
{
	RunResult r = run_process({"/bin/sh", "-c", "sleep 30 & echo started; wait"}, {}, "",
	                          std::chrono::milliseconds(300));
	EXPECT_TRUE(r.timed_out);
	EXPECT_EQ(r.term_signal, SIGKILL);
	EXPECT_EQ(r.out, "started\n");
}

TEST(RunProcess, MissingProgramIsAStartError)
{
	RunResult r = run_process({"/nonexistent/program"}, {});
	EXPECT_FALSE(r.start_error.empty());
	EXPECT_FALSE(r.exited(0));
}

TEST(Fixtures, TempDirIsRemovedWithNarrowedContents)
{
	std::string kept;
	{
		TempDir dir;
		ASSERT_TRUE(dir.ok());
		kept = dir.path();
		ASSERT_TRUE(make_dirs(dir.file("a/b/c")));
		ASSERT_TRUE(write_file(dir.file("a/b/c/f"), "data"));
		ASSERT_EQ(symlink("/nonexistent", dir.file("a/link").c_str()), 0);
		ASSERT_EQ(chmod(dir.file("a/b").c_str(), 0), 0);
	}
	EXPECT_NE(access(kept.c_str(), F_OK), 0);
}

TEST(Fixtures, XattrHelpersRoundTripRawBytes)
{
	TempDir dir;
	std::string f = dir.file("f");
	ASSERT_TRUE(write_file(f, ""));
	const std::string binary("a\0b\xff", 4);
	ASSERT_TRUE(set_xattr(f, "zeta", binary));
	ASSERT_TRUE(set_xattr(f, "alpha", ""));
	EXPECT_EQ(get_xattr(f, "zeta"), binary);
	EXPECT_EQ(get_xattr(f, "alpha"), "");
	EXPECT_EQ(get_xattr(f, "missing"), std::nullopt);
	EXPECT_EQ(list_xattrs(f), (std::vector<std::string>{"alpha", "zeta"}));
	EXPECT_EQ(read_xattrs(f), (Xattrs{{"alpha", ""}, {"zeta", binary}}));
	ASSERT_TRUE(remove_xattr(f, "zeta"));
	EXPECT_FALSE(remove_xattr(f, "zeta"));
	EXPECT_EQ(list_xattrs(f), std::vector<std::string>{"alpha"});
}

TEST(Fixtures, SocketIsAnEntryThatIsNoFile)
{
	TempDir dir;
	ASSERT_TRUE(make_socket(dir.file("sock")));
	struct stat st;
	ASSERT_EQ(lstat(dir.file("sock").c_str(), &st), 0);
	EXPECT_TRUE(S_ISSOCK(st.st_mode));
	EXPECT_FALSE(make_socket(dir.file("sock")));
	EXPECT_FALSE(make_socket(dir.file(std::string(200, 's'))));
}

TEST(Fixtures, DumpsFoldToOneLineEach)
{
	struct Case {
		const char* trace;
		const char* hidden;
		const char* shown;
	};
	const Case cases[] = {
	    {"a\nBMessage: what = copy (0x636f7079, or 1668247673)\n"
	     "    entry x\n\tmore\nb\n",
	     "a\n<dump>\nb\n", "a\n<dump 'copy'>\nb\n"},
	    {"BMessage: what =  (0x2, or 2)\nBMessage: what = (0x0, or 0)\n    entry y\n",
	     "<dump>\n<dump>\n", "<dump 2>\n<dump 0>\n"},
	    // An indented line after other lines is no dump's; a head without
	    // a line end is left as it is.
	    {"x\n    indented\nBMessage: what = cut", "x\n    indented\nBMessage: what = cut",
	     "x\n    indented\nBMessage: what = cut"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.trace);
		EXPECT_EQ(fold_dumps(c.trace, DumpCode::kHidden), c.hidden);
		EXPECT_EQ(fold_dumps(c.trace, DumpCode::kShown), c.shown);
	}
}

// A test that needs a program the build lacks skips and names it; one that
// has all it needs runs on.
TEST(Fixtures, NotBuiltNamesOnlyTheMissingPrograms)
{
	EXPECT_EQ(not_built({}), "");
	EXPECT_EQ(not_built({"NoSuchAddOn", "Other"}), "not built: NoSuchAddOn, Other");
	EXPECT_TRUE(on_path("sh"));
	EXPECT_FALSE(on_path("wellkit-no-such-program"));
}

TEST(Fixtures, IsolatedEnvPointsTheChildIntoItsFolder)
{
	IsolatedEnv env("click x\n");
	ASSERT_TRUE(env.ok());
	RunResult r = env.run({"/bin/sh", "-c",
	                       "echo \"$WELLKIT_BOOT|$WELLKIT_UI|$HOME|$XDG_DATA_HOME|"
	                       "${WELLKIT_FAULTS-none}\"; cat \"$WELLKIT_INPUT\""});
	EXPECT_EQ(r.out, env.boot() + "|headless|" + env.file("home") + "|" + env.file("data") +
	                     "|none\nclick x\n");
	EXPECT_EQ(env.tracker_addons(), env.root() + "/boot/home/config/add-ons/Tracker");
}

} // namespace
} // namespace wellkit::test
