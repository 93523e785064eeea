// The terminal backend, driven through a pseudo-terminal as a user would:
// the host runs the Copy add-on (or an add-on is started directly) with
// standard input and standard error on the terminal and standard output in
// a file. The terminal's transcript (echo and line-end translation off, so
// it is exactly what the program wrote) is compared whole, the trace and
// the clipboard record by their lines.
#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using wellkit::test::IsolatedEnv;

// exit_code stays at -1 when no process could be started and when the program is ended by a
// signal, so 0 means a normal, successful exit.
struct Session {
	int exit_code = -1;
	bool timed_out = false;
	std::string transcript; // what the program wrote to the terminal
	std::string trace;      // its standard output
};

// Runs argv with standard input and error on a new pseudo-terminal, fed
// `typed` (Ctrl-D is "\x04"), until the program ends. The environment is
// env's, without WELLKIT_UI and WELLKIT_INPUT unless `extra` sets them.
Session run_on_terminal(const IsolatedEnv& env, const std::vector<std::string>& argv,
                        const std::string& typed,
                        const std::vector<std::pair<std::string, std::string>>& extra = {})
{
	Session session;
	const std::string trace_path = env.file("trace.txt");
	termios settings{};
	cfmakeraw(&settings);
	// Lines and Ctrl-D as a terminal gives them, without echo or "\r\n".
	settings.c_lflag = ICANON | ISIG;
	settings.c_iflag = ICRNL;
	settings.c_oflag = 0;
	settings.c_cflag = CS8 | CREAD;
	// Assigning the flags whole leaves the control characters to be set one by one. With ICANON
	// on, this byte at the start of a line makes the program's read return 0, which is how a test
	// ends the input; left at zero, "\x04" would arrive as ordinary text.
	settings.c_cc[VEOF] = 4;
	settings.c_cc[VMIN] = 1;
	int master = -1;
	// The settings are in force before the child runs, so nothing typed early can be echoed into
	// the transcript. forkpty puts the child's three standard streams on the terminal; the child
	// then moves standard output alone to the trace file.
	const pid_t pid = forkpty(&master, nullptr, &settings, nullptr);
	if (pid < 0) {
		ADD_FAILURE() << "forkpty: " << strerror(errno);
		return session;
	}
	// The child must leave this block through execv or _exit. Returning would run the rest of the
	// test program twice, and exit would flush stdio buffers copied from the parent.
	if (pid == 0) {
		for (const auto& [name, value] : env.env()) {
			if (value == wellkit::test::kUnsetVariable)
				unsetenv(name.c_str());
			else
				setenv(name.c_str(), value.c_str(), 1);
		}
		// Order matters: env's values come first, then these are cleared, then `extra` is applied.
		// A display or backend choice inherited from the machine running the tests is dropped,
		// while a case can still set WELLKIT_UI or WELLKIT_INPUT.
		for (const char* name : {"WELLKIT_UI", "WELLKIT_INPUT", "DISPLAY", "WAYLAND_DISPLAY"})
			unsetenv(name);
		for (const auto& [name, value] : extra)
			setenv(name.c_str(), value.c_str(), 1);
		// Failures before the program starts show up in exit_code: 126 when the trace file cannot
		// be put in place, 127 when execv returns.
		const int out = open(trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
			_exit(126);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		// execv needs a null pointer after the last argument. The others point into argv's
		// strings, which stay unchanged until the call.
		args.push_back(nullptr);
		execv(args[0], args.data());
		_exit(127);
	}
	// The terminal keeps what is typed until the program reads it, a line
	// at a time.
	size_t written = 0;
	// A write may take part of the text, so the loop goes on from where it stopped. All of `typed`
	// is sent before any output is read, so it has to be short enough for the terminal to hold.
	while (written < typed.size()) {
		const ssize_t n = write(master, typed.data() + written, typed.size() - written);
		if (n <= 0)
			break;
		written += static_cast<size_t>(n);
	}
	// One deadline covers the whole session. The time left is worked out anew on each pass, so a
	// program that keeps printing cannot extend its 60 seconds.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		    deadline - std::chrono::steady_clock::now());
		pollfd fd{master, POLLIN, 0};
		const int ready = left.count() > 0 ? poll(&fd, 1, static_cast<int>(left.count())) : 0;
		if (ready < 0 && errno == EINTR)
			continue;
		// Reached when time has run out or poll fails for a reason other than a signal. The kill
		// is needed because the waitpid below would otherwise wait for a program that may not end.
		if (ready <= 0) {
			session.timed_out = true;
			kill(pid, SIGKILL);
			break;
		}
		char buffer[4096];
		const ssize_t n = read(master, buffer, sizeof buffer);
		if (n <= 0)
			break; // EIO: every holder of the terminal has gone
		session.transcript.append(buffer, static_cast<size_t>(n));
	}
	// The master is closed after the program has been reaped: closing it sooner could hang up the
	// terminal and let SIGHUP change the exit status. The trace is read last for a similar reason,
	// when it can no longer grow.
	int status = 0;
	waitpid(pid, &status, 0);
	close(master);
	session.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	session.trace = wellkit::test::read_file(trace_path);
	return session;
}

const char kGreeting[] =
    "wellkit: no display: windows are shown on this terminal. Type a check box's number to "
    "tick it, a button's label to press it, \"help\" for every action; Ctrl-D closes the "
    "window.\n";

// The Copy window over notes.txt with rows Comment and Keywords: which are
// ticked, and the Keywords text.
std::string window(bool comment, bool keywords, const std::string& keywords_text = "a b")
{
	// An unticked row is also marked read-only, which is why a case ticks Keywords before typing
	// into it. For example, window(false, true, "edited") gives "  1 [x]  Keywords: edited  (attr
	// 1)" for the second row.
	return std::string("Attribute Copy\n") + "  File:        notes.txt\n" + "  0 [" +
	       (comment ? "x" : " ") + "]  Comment: hello  (attr 0" + (comment ? ")" : ", read-only)") +
	       "\n" + "  1 [" + (keywords ? "x" : " ") + "]  Keywords: " + keywords_text + "  (attr 1" +
	       (keywords ? ")" : ", read-only)") + "\n" +
	       "  buttons: [About] [Invert Selection] [Cancel] [Copy]\n";
}

const char kAbout[] = "wellkit: alert (no title) (info, width as usual)\n"
                      "  Dupwell v001\n"
                      "  \n"
                      "  Made by Korvendal.\n"
                      "  Copies the string attributes you tick from a file to the clipboard.\n"
                      "  buttons: 0 [Oki]\n";

#ifdef CLIPBOARD_TOOL_PATH
// The clipboard record in env's boot volume, as the clipboard helper shows it.
std::string clipboard_of(const IsolatedEnv& env)
{
	// A separate process reads the record after the session has ended, so this checks what was
	// stored and not what the add-on held in memory.
	const wellkit::test::RunResult shown = env.run({CLIPBOARD_TOOL_PATH, "show"});
	EXPECT_TRUE(shown.exited(0)) << shown.describe();
	return shown.out;
}
#endif

// Skipping in SetUp keeps the test bodies from running, so a build without these binaries reports
// skips instead of failures.
class TerminalTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (!wellkit::test::is_built(wellkit::test::host_path()) ||
		    !wellkit::test::is_built(wellkit::test::addon_path("Dupwell")))
			GTEST_SKIP() << "the host or Dupwell is not built";
	}
};

TEST_F(TerminalTest, AUserAtTheTerminalWorksTheCopyWindow)
{
	struct Case {
		const char* what;
		std::string typed;
		std::string transcript;
		const char* copied; // the trace line of the pair copied, if any
		std::string clipboard;
	};
	const std::string copied_keywords = "Korvendal-Wellkit-name 'CSTR' 1\n  [0] \"Keywords\"\n"
	                                    "Korvendal-Wellkit-value 'CSTR' 1\n  [0] \"edited\"\n";
	// In the first case "1" ticks Keywords and redraws the window, the edit redraws it again, and
	// Copy ends the program, so the transcript stops at the third prompt. In the second, the empty
	// line shows the alert again and 0 answers it; Ctrl-D then leaves a line end after the last
	// prompt. In the third, a wrong number gives just a message and a new prompt, while an unknown
	// action also redraws the window. The number after "about" does not follow the printed button
	// order: 3 presses Copy.
	const Case cases[] = {
	    {"tick by number, edit, press Copy by its label in any case",
	     "1\ntype attr 1 edited\ncOPY\n",
	     std::string(kGreeting) + window(false, false) + "> " + window(false, true) + "> " +
	         window(false, true, "edited") + "> ",
	     "added strings 'Keywords' and 'edited' to clipboard.\n", copied_keywords},
	    {"about alert answered by number, then Ctrl-D closes the window", "about\n\n0\n\x04",
	     std::string(kGreeting) + window(false, false) + "> " + kAbout + "button number> " +
	         kAbout + "button number> " + window(false, false) + "> \n",
	     nullptr, ""},
	    {"what names nothing is reported and the window stays as it was",
	     "7\nbogus\nclick aaa 1\nclick about 3\n",
	     std::string(kGreeting) + window(false, false) + "> wellkit: there is no check box 7\n> " +
	         "wellkit: input line 2: unknown action \"bogus\"\n" + window(false, false) + "> " +
	         window(false, true) + "> ",
	     "added strings 'Keywords' and 'a b' to clipboard.\n",
	     "Korvendal-Wellkit-name 'CSTR' 1\n  [0] \"Keywords\"\n"
	     "Korvendal-Wellkit-value 'CSTR' 1\n  [0] \"a b\"\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		const std::string file = env.file("notes.txt");
		ASSERT_TRUE(wellkit::test::write_file(file, "text\n"));
		// The explicit length counts the terminating null, so it is stored as part of the value:
		// "hello" takes 6 bytes and "a b" takes 4.
		ASSERT_TRUE(wellkit::test::set_xattr(file, "Comment", std::string("hello", 6)));
		ASSERT_TRUE(wellkit::test::set_xattr(file, "Keywords", std::string("a b", 4)));
		const Session s = run_on_terminal(env,
		                                  {wellkit::test::host_path(), "--folder", env.root(),
		                                   wellkit::test::addon_path("Dupwell"), file},
		                                  c.typed);
		// Fatal, because a killed program's transcript is cut short and comparing it would only
		// add noise.
		ASSERT_FALSE(s.timed_out) << s.transcript;
		EXPECT_EQ(s.exit_code, 0);
		EXPECT_EQ(s.transcript, c.transcript);
		// Shows that the window was really destroyed, which an exit status of 0 alone would not
		// prove.
		EXPECT_NE(s.trace.find("window destructor\n"), std::string::npos) << s.trace;
		if (c.copied != nullptr)
			EXPECT_NE(s.trace.find(c.copied), std::string::npos) << s.trace;
		else
			EXPECT_EQ(s.trace.find("to clipboard"), std::string::npos) << s.trace;
#ifdef CLIPBOARD_TOOL_PATH
		EXPECT_EQ(clipboard_of(env), c.clipboard);
#endif
	}
}

// Just the start and end of the transcript are compared, so the list of actions can change without
// touching this test. The end still proves that help does not redraw the window: the prompt
// follows the list's last line directly.
TEST_F(TerminalTest, HelpListsTheActionsAndShowsNothingElse)
{
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string file = env.file("notes.txt");
	ASSERT_TRUE(wellkit::test::write_file(file, "text\n"));
	const Session s = run_on_terminal(
	    env, {wellkit::test::host_path(), wellkit::test::addon_path("Dupwell"), file},
	    "help\n\x04");
	ASSERT_FALSE(s.timed_out) << s.transcript;
	// The file has no attributes, so the window has no rows.
	const std::string empty_window = "Attribute Copy\n  File:        notes.txt\n"
	                                 "  buttons: [About] [Invert Selection] [Cancel] [Copy]\n";
	const std::string head = kGreeting + empty_window + "> Actions, one a line:\n";
	EXPECT_EQ(s.transcript.substr(0, head.size()), head);
	const std::string tail = "Ctrl-D ends the input: the window's close box is clicked.\n> \n";
	// Without this check a shorter transcript would make the subtraction below wrap around and
	// substr throw.
	ASSERT_GE(s.transcript.size(), tail.size());
	EXPECT_EQ(s.transcript.substr(s.transcript.size() - tail.size()), tail);
}

TEST_F(TerminalTest, DirectLaunchOfferAndAboutAnsweredAtTheTerminal)
{
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string start = env.file("elsewhere/Dupwell");
	ASSERT_TRUE(wellkit::test::make_dirs(env.file("elsewhere")));
	// The program is started from a copy because choosing Move takes the started file away; the
	// built add-on must remain for the other tests.
	fs::copy_file(wellkit::test::addon_path("Dupwell"), start);
	fs::permissions(start, fs::perms::owner_all);
	// The first line picks Move in the offer, the second picks Oki in the about alert that
	// follows.
	const Session s = run_on_terminal(env, {start}, "1\n0\n");
	ASSERT_FALSE(s.timed_out) << s.transcript;
	EXPECT_EQ(s.exit_code, 0);
	EXPECT_EQ(s.transcript, std::string(kGreeting) +
	                            "wellkit: alert \"Dupwell\" (info, width from widest)\n"
	                            "  Hi, I'm Dupwell 001.\n"
	                            "  \n"
	                            "  I'd like to live in\n"
	                            "  /boot/home/config/add-ons/Tracker/\n"
	                            "  \n"
	                            "  I could try to move myself, if you like..\n"
	                            "  buttons: 0 [Don't move]  1 [Move]\n"
	                            "button number> " +
	                            kAbout + "button number> ");
	// Both checks are needed: together they tell a move from a copy that leaves the original
	// behind.
	EXPECT_FALSE(fs::exists(start));
	EXPECT_TRUE(fs::exists(env.tracker_addons() + "/Dupwell"));
}

TEST_F(TerminalTest, ScriptsAndTheHeadlessChoiceKeepTheHeadlessBackend)
{
	// At a terminal, a named input script or WELLKIT_UI=headless means no
	// greeting and no prompt: the script (or its absence) plays.
	const struct {
		// "@/script" stands for a path that is not known yet, since each case gets its own folder;
		// the loop below puts the real path in.
		const char* what;
		std::vector<std::pair<std::string, std::string>> extra;
	} cases[] = {
	    {"WELLKIT_INPUT set", {{"WELLKIT_INPUT", "@/script"}}},
	    {"WELLKIT_UI=headless", {{"WELLKIT_UI", "headless"}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		const std::string file = env.file("notes.txt");
		ASSERT_TRUE(wellkit::test::write_file(file, "text\n"));
		ASSERT_TRUE(wellkit::test::write_file(env.file("script"), "click about 1\n"));
		std::vector<std::pair<std::string, std::string>> extra;
		for (const auto& [name, value] : c.extra)
			extra.emplace_back(name, value == "@/script" ? env.file("script") : value);
		// If the terminal backend were chosen by mistake, it would greet and prompt, and the exact
		// comparison below would fail.
		const Session s = run_on_terminal(
		    env, {wellkit::test::host_path(), wellkit::test::addon_path("Dupwell"), file},
		    "this line is never read\n", extra);
		ASSERT_FALSE(s.timed_out) << s.transcript;
		EXPECT_EQ(s.exit_code, 0);
		const bool scripted = c.extra[0].first == "WELLKIT_INPUT";
		// The script's click opens the about alert, whose text goes to standard error and so
		// reaches the transcript. The headless case names no script, so its transcript must be
		// empty although the script file exists.
		EXPECT_EQ(s.transcript, scripted ? kAbout : "");
		EXPECT_NE(s.trace.find("window destructor\n"), std::string::npos) << s.trace;
	}
}

} // namespace
