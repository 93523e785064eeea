// What files say reaches a terminal shown, never obeyed: a file, an
// attribute and a folder named with a window-title request (OSC 2) and
// colour codes, through the real host and a direct launch in a tmux pane.
// The pane shows exactly the trace, the headless dump, the host's message
// and the folder line of a direct launch that the same run writes to
// pipes, with each control sequence written out; the pane's title stays as
// it was; and a stream sent to a file, or to a run log, gets the bytes
// exactly as a pipe does.
#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TmuxSession.h"
#include "Xattr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using wellkit::test::IsolatedEnv;
using wellkit::test::RunResult;
using wellkit::test::TmuxSession;

// The name of the file and of its attribute, and how a terminal shows it.
const std::string kName = "a\x1b]2;owned\x07\x1b[31mred";
const std::string kShown = "a\\e]2;owned\\x07\\e[31mred";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
	for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
	return text;
}

// The text as the pane keeps it: with one line end after its last line,
// however many it had.
std::string as_in_pane(std::string text)
{
	while (!text.empty() && text.back() == '\n')
		text.pop_back();
	return text + "\n";
}

TEST(TerminalTextTest, NamesWithControlSequencesAreShownNotObeyed)
{
	WELLKIT_SKIP_UNLESS_BUILT(wellkit::test::kHost, "Dupwell");
	if (!TmuxSession::available())
		GTEST_SKIP() << "tmux is missing: install the tmux package (scripts/setup-debian.sh --ci)";

	// The Copy window is dumped (its label and title hold the names), then
	// closed.
	IsolatedEnv env("dump\nclose\n");
	ASSERT_TRUE(env.ok());
	const std::string subject = env.file("f" + kName);
	ASSERT_TRUE(wellkit::test::write_file(subject, "text\n"));
	ASSERT_TRUE(wellkit::test::set_xattr(subject, kName, std::string("plain", 6)));
	const std::string missing = env.file("gone" + kName);
	const std::vector<std::string> copy = {wellkit::test::host_path(),
	                                       wellkit::test::addon_path("Dupwell"), subject};
	const std::vector<std::string> refused = {wellkit::test::host_path(),
	                                          wellkit::test::addon_path("Dupwell"), missing};

	// Pipes get every byte as it is.
	const RunResult piped = env.run(copy);
	ASSERT_TRUE(piped.exited(0)) << piped.describe();
	ASSERT_NE(piped.out.find("Attr name:  " + kName + "\n"), std::string::npos) << piped.out;
	ASSERT_NE(piped.err.find("label=\"" + kName + "\""), std::string::npos) << piped.err;
	const RunResult piped_refusal = env.run(refused);
	EXPECT_TRUE(piped_refusal.exited(1)) << piped_refusal.describe();
	EXPECT_EQ(piped_refusal.err, "wellkit: no such file: " + missing + "\n");

	// Paste started directly from a folder of that name writes the folder's
	// path, then answers the offer to move with "Don't move".
	IsolatedEnv launch_env("answer 0\n");
	ASSERT_TRUE(launch_env.ok());
	const std::string launched = launch_env.file("d" + kName + "/Dropwell");
	ASSERT_TRUE(wellkit::test::make_dirs(launch_env.file("d" + kName)));
	ASSERT_TRUE(wellkit::test::write_file(
	    launched, wellkit::test::read_file(wellkit::test::addon_path("Dropwell"))));
	ASSERT_EQ(chmod(launched.c_str(), 0755), 0);
	const RunResult piped_launch = launch_env.run({launched});
	EXPECT_TRUE(piped_launch.exited(0)) << piped_launch.describe();
	ASSERT_NE(piped_launch.out.find("/d" + kName + "/\n"), std::string::npos) << piped_launch.out;

	// Each run first sets the pane's title, which must stay.
	const std::string kept = env.file("kept.txt");
	const std::string set_title = "printf '\\033]2;wellkit-test-title\\007'; exec \"$0\" \"$@\"";
	const struct {
		const char* what;
		const IsolatedEnv* env;
		std::string redirect;
		std::vector<std::string> argv;
		std::string pane;      // the pane's whole text
		std::string file_text; // what the file gets, when a stream goes to one
	} cases[] = {
	    {"the trace on the terminal, the dump to a file", &env, " 2>" + kept, copy,
	     replaced(piped.out, kName, kShown), piped.err},
	    {"the dump on the terminal, the trace to a file", &env, " >" + kept, copy,
	     replaced(piped.err, kName, kShown), piped.out},
	    {"the host's message on the terminal", &env, "", refused,
	     "wellkit: no such file: " + env.file("gone") + kShown, ""},
	    {"a direct launch's folder line on the terminal, the alert to a file",
	     &launch_env,
	     " 2>" + kept,
	     {launched},
	     replaced(piped_launch.out, kName, kShown),
	     piped_launch.err},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> argv = {"sh", "-c", set_title + c.redirect};
		argv.insert(argv.end(), c.argv.begin(), c.argv.end());
		TmuxSession tmux;
		ASSERT_TRUE(tmux.start(c.env->env(), argv));
		// The exit status is the piped run's; the pane may report it late.
		int status = -1;
		ASSERT_TRUE(tmux.wait_exit(&status)) << tmux.screen();
		EXPECT_EQ(tmux.history(), as_in_pane(c.pane));
		EXPECT_EQ(tmux.query("#{pane_title}"), "wellkit-test-title");
		if (!c.file_text.empty()) {
			EXPECT_EQ(wellkit::test::read_file(kept), c.file_text);
		}
	}

	// A run log started from the terminal is a file: it gets the bytes as
	// they are, and the pane shows nothing.
	env.set("XDG_STATE_HOME", env.file("state"));
	TmuxSession tmux;
	std::vector<std::string> logged = {"sh", "-c", set_title, copy[0], "--log"};
	logged.insert(logged.end(), copy.begin() + 1, copy.end());
	ASSERT_TRUE(tmux.start(env.env(), logged));
	int status = -1;
	ASSERT_TRUE(tmux.wait_exit(&status)) << tmux.screen();
	EXPECT_EQ(tmux.history(), "");
	EXPECT_EQ(tmux.query("#{pane_title}"), "wellkit-test-title");
	std::string log;
	for (const auto& entry : std::filesystem::directory_iterator(env.file("state/wellkit")))
		log += wellkit::test::read_file(entry.path().string());
	// The trace's and the dump's lines are interleaved there.
	EXPECT_NE(log.find("Attr name:  " + kName + "\n"), std::string::npos) << log;
	EXPECT_NE(log.find("label=\"" + kName + "\""), std::string::npos) << log;
	EXPECT_EQ(log.find(kShown), std::string::npos) << log;
}

// The terminal backend: the trace printed before the form opens reaches
// the terminal at once, and what is printed while it is shown is kept
// aside and written once it closes; both are shown as on the headless run,
// and are exactly what the same run writes to a file.
TEST(TerminalTextTest, TheTraceAroundAFormIsShownNotObeyed)
{
	WELLKIT_SKIP_UNLESS_BUILT(wellkit::test::kHost, "Dupwell");
	if (!TmuxSession::available())
		GTEST_SKIP() << "tmux is missing: install the tmux package (scripts/setup-debian.sh --ci)";
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	env.set("WELLKIT_UI", wellkit::test::kUnsetVariable);
	env.set("WELLKIT_INPUT", wellkit::test::kUnsetVariable);
	const std::string subject = env.file("f" + kName);
	ASSERT_TRUE(wellkit::test::write_file(subject, "text\n"));
	ASSERT_TRUE(wellkit::test::set_xattr(subject, kName, std::string("plain", 6)));
	const std::string kept = env.file("kept.txt");
	const std::string set_title = "printf '\\033]2;wellkit-test-title\\007'; exec \"$0\" \"$@\"";

	// Closed with Escape: first with the trace to a file, then on the
	// terminal.
	std::string raw;
	for (const bool to_file : {true, false}) {
		SCOPED_TRACE(to_file ? "the trace to a file" : "the trace on the terminal");
		TmuxSession tmux;
		ASSERT_TRUE(tmux.start(env.env(), {"sh", "-c", set_title + (to_file ? " >" + kept : ""),
		                                   wellkit::test::host_path(),
		                                   wellkit::test::addon_path("Dupwell"), subject}));
		std::string screen;
		ASSERT_TRUE(tmux.wait_for(
		    [](const std::string& s) { return s.find("< Copy >") != std::string::npos; }, &screen))
		    << screen;
		ASSERT_TRUE(tmux.send({"Escape"}));
		int status = -1;
		ASSERT_TRUE(tmux.wait_exit(&status)) << tmux.screen();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(tmux.query("#{pane_title}"), "wellkit-test-title");
		if (to_file) {
			raw = wellkit::test::read_file(kept);
			ASSERT_NE(raw.find("Attr name:  " + kName + "\n"), std::string::npos) << raw;
			EXPECT_EQ(tmux.history(), "");
		} else {
			EXPECT_EQ(tmux.history(), as_in_pane(replaced(raw, kName, kShown)));
		}
	}
}

} // namespace
