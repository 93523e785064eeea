// The terminal backend as a user at a terminal works it. The forms and
// alerts run in a pane of a private tmux server: keys go in by send-keys,
// the screen is read by capture-pane, and the trace (shown on the terminal
// once the form screen closes, or written to a file) is compared exactly,
// as is the clipboard record left behind. The choice of backend is checked
// through a pseudo-terminal: the transcript is exactly what the program
// wrote to it.
#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "Dumps.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "TempDir.h"
#include "TmuxSession.h"
#include "Xattr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using wellkit::test::IsolatedEnv;
using wellkit::test::TmuxSession;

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
	settings.c_cc[VEOF] = 4;
	settings.c_cc[VMIN] = 1;
	int master = -1;
	const pid_t pid = forkpty(&master, nullptr, &settings, nullptr);
	if (pid < 0) {
		ADD_FAILURE() << "forkpty: " << strerror(errno);
		return session;
	}
	if (pid == 0) {
		for (const auto& [name, value] : env.env()) {
			if (value == wellkit::test::kUnsetVariable)
				unsetenv(name.c_str());
			else
				setenv(name.c_str(), value.c_str(), 1);
		}
		for (const char* name : {"WELLKIT_UI", "WELLKIT_INPUT", "DISPLAY", "WAYLAND_DISPLAY"})
			unsetenv(name);
		for (const auto& [name, value] : extra)
			setenv(name.c_str(), value.c_str(), 1);
		const int out = open(trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
			_exit(126);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		execv(args[0], args.data());
		_exit(127);
	}
	// The terminal keeps what is typed until the program reads it, a line
	// at a time.
	size_t written = 0;
	while (written < typed.size()) {
		const ssize_t n = write(master, typed.data() + written, typed.size() - written);
		if (n <= 0)
			break;
		written += static_cast<size_t>(n);
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		    deadline - std::chrono::steady_clock::now());
		pollfd fd{master, POLLIN, 0};
		const int ready = left.count() > 0 ? poll(&fd, 1, static_cast<int>(left.count())) : 0;
		if (ready < 0 && errno == EINTR)
			continue;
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
	int status = 0;
	waitpid(pid, &status, 0);
	close(master);
	session.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	session.trace = wellkit::test::read_file(trace_path);
	return session;
}

// The headless backend's block for the About alert of the Copy add-on.
const char kAbout[] = "wellkit: alert (no title) (info, width as usual)\n"
                      "  Dupwell v001\n"
                      "  \n"
                      "  Made by Korvendal.\n"
                      "  Copies the string attributes you tick from a file to the clipboard.\n"
                      "  buttons: 0 [Oki]\n";

// The clipboard record in env's boot volume, as the clipboard tool shows it.
std::string clipboard_of(const IsolatedEnv& env)
{
	const wellkit::test::RunResult shown = wellkit::test::run_clipboard_tool(env, {"show"});
	EXPECT_TRUE(shown.exited(0)) << shown.describe();
	return shown.out;
}

// Row `row` of a screen (counted from 0), without its line end; empty past
// the last row.
std::string row_of(const std::string& screen, int row)
{
	size_t start = 0;
	for (int i = 0; i < row; i++) {
		start = screen.find('\n', start);
		if (start == std::string::npos)
			return "";
		start++;
	}
	return screen.substr(start, screen.find('\n', start) - start);
}

// The top of the Copy window over the subject with kThree, as the form
// shows it: which rows are ticked, and the Title row's text.
std::string copy_form(bool author, bool title, const std::string& title_text = "Notes")
{
	auto field = [](const std::string& text) {
		return "[" + text + std::string(31 - text.size(), ' ') + "]";
	};
	auto box = [](bool ticked) { return ticked ? "  [x]\n" : "  [ ]\n"; };
	return "Attribute Copy\n"
	       "--------------------------------------------------------\n"
	       "  File:        notes.txt\n"
	       "  Author       " +
	       field("Ann") + box(author) + "  Comment      " + field("hello") + box(false) +
	       "  Title        " + field(title_text) + box(title) +
	       "  < About >          < Invert Selection > < Cancel > < Copy >\n";
}

const char kFormKeys[] = "Tab/arrows: move  Space: tick  Enter: press  Esc or Ctrl-C: close";

// The first `rows` rows of a screen.
std::string top_of(const std::string& screen, int rows)
{
	std::string out;
	for (int i = 0; i < rows; i++)
		out += row_of(screen, i) + "\n";
	return out;
}

// The pid of a child of `parent`, or 0.
pid_t child_of(pid_t parent)
{
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return 0;
	pid_t found = 0;
	while (dirent* entry = readdir(proc)) {
		const std::string stat =
		    wellkit::test::read_file(std::string("/proc/") + entry->d_name + "/stat");
		// pid (name) state ppid ...: the name may hold blanks, not ')'.
		const size_t close = stat.rfind(')');
		if (close == std::string::npos)
			continue;
		char state = 0;
		int ppid = 0;
		if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
			found = static_cast<pid_t>(atoi(entry->d_name));
			break;
		}
	}
	closedir(proc);
	return found;
}

class TerminalTest : public ::testing::Test {
protected:
	void SetUp() override { WELLKIT_SKIP_UNLESS_BUILT(wellkit::test::kHost, "Dupwell"); }
};

// One run in a tmux pane, with the environment a user at a terminal has:
// neither WELLKIT_UI nor WELLKIT_INPUT, no display; the subject is
// notes.txt with kThree.
struct FormRun {
	FormRun()
	{
		env.set("WELLKIT_UI", wellkit::test::kUnsetVariable);
		env.set("WELLKIT_INPUT", wellkit::test::kUnsetVariable);
		if (env.ok())
			subject = wellkit::test::make_subject(env, wellkit::test::kThree);
	}

	// The host with the Copy add-on on the subject.
	std::vector<std::string> copy_command() const
	{
		return wellkit::test::host_command(env.file("files"), "Dupwell", {subject});
	}
	// Starts `argv` and waits for the Copy window's form.
	void start_copy_window(const std::vector<std::string>& argv)
	{
		ASSERT_FALSE(subject.empty());
		ASSERT_TRUE(tmux.start(env.env(), argv));
		std::string screen;
		// The keys' line is the frame's last.
		ASSERT_TRUE(tmux.wait_for(
		    [](const std::string& s) {
			    return s.find("< Copy >") != std::string::npos &&
			           s.find(kFormKeys) != std::string::npos;
		    },
		    &screen))
		    << screen;
	}
	void wait_for_row(int row, const std::string& text)
	{
		std::string screen;
		EXPECT_TRUE(tmux.wait_for(
		    [&](const std::string& s) { return row_of(s, row).find(text) != std::string::npos; },
		    &screen))
		    << "row " << row << " never showed \"" << text << "\":\n"
		    << screen;
	}
	// The cursor's column and row ("51,3") once it stands at `expected`,
	// or where it stands when it never comes there in time.
	std::string cursor_at(const std::string& expected) const
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		for (;;) {
			const std::string at = tmux.query("#{cursor_x},#{cursor_y}");
			if (at == expected || std::chrono::steady_clock::now() > deadline)
				return at;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}

	IsolatedEnv env;
	std::string subject;
	TmuxSession tmux;
};

class TerminalFormTest : public TerminalTest {
protected:
	void SetUp() override
	{
		TerminalTest::SetUp();
		if (IsSkipped())
			return;
		if (!TmuxSession::available())
			GTEST_SKIP() << "tmux is missing: install the tmux package "
			                "(scripts/setup-debian.sh --ci)";
	}
	// The tmux server of the last run goes with it, whatever failed.
	void TearDown() override { run_.reset(); }

	FormRun& new_run()
	{
		run_ = std::make_unique<FormRun>();
		return *run_;
	}

	std::unique_ptr<FormRun> run_;
};

TEST_F(TerminalFormTest, CopyWindowWorkedByKeyboard)
{
	// Ticks Author and Title, edits Title, presses Copy: the same as the
	// selection's first end-to-end scenario, so the same trace and record.
	const std::string trace = wellkit::test::fresh_notes_copied();
	const struct {
		const char* what;
		bool to_file; // standard output to a file, the form on standard error
	} cases[] = {{"the trace on the terminal, shown once the form closes", false},
	             {"the trace to a file", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		FormRun& run = new_run();
		std::vector<std::string> argv = run.copy_command();
		const std::string trace_file = run.env.file("trace.txt");
		if (c.to_file)
			argv.insert(argv.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >" + trace_file});
		run.start_copy_window(argv);
		const std::string first = run.tmux.screen();
		EXPECT_EQ(top_of(first, 7), copy_form(false, false));
		EXPECT_EQ(row_of(first, 29), kFormKeys);
		// The focus starts on the first enabled control: Author's box.
		EXPECT_EQ(run.cursor_at("51,3"), "51,3");

		ASSERT_TRUE(run.tmux.send({"Space"}));
		run.wait_for_row(3, "[x]");
		// Comment's field is disabled: Tab passes it, and typing on a box
		// changes nothing.
		ASSERT_TRUE(run.tmux.send({"Tab", "zz"}));
		EXPECT_EQ(run.cursor_at("51,4"), "51,4");
		ASSERT_TRUE(run.tmux.send({"Tab", "Space"}));
		run.wait_for_row(5, "[x]");
		// Title's field is enabled now; it comes before its box.
		ASSERT_TRUE(run.tmux.send({"BTab", "End", "C-u", "Fresh notes"}));
		run.wait_for_row(5, "[Fresh notes ");
		const std::string edited = run.tmux.screen();
		EXPECT_EQ(top_of(edited, 7), copy_form(true, true, "Fresh notes"));
		EXPECT_EQ(run.cursor_at("27,5"), "27,5");

		ASSERT_TRUE(run.tmux.send({"Tab", "Tab", "Tab", "Tab", "Tab", "Enter"}));
		int status = -1;
		ASSERT_TRUE(run.tmux.wait_exit(&status)) << run.tmux.screen();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(run.tmux.query("#{alternate_on}"), "0");
		const std::string shown = wellkit::test::fold_dumps(
		    c.to_file ? wellkit::test::read_file(trace_file) : run.tmux.history(),
		    wellkit::test::DumpCode::kShown);
		// The pane drops the trace's trailing empty line.
		EXPECT_EQ(shown + (c.to_file ? "" : "\n"), trace);
		if (c.to_file) {
			EXPECT_EQ(run.tmux.history(), "");
		}
		EXPECT_EQ(clipboard_of(run.env),
		          wellkit::test::shown_record({"Author", "Title"}, {"Ann", "Fresh notes"}));
	}
}

TEST_F(TerminalFormTest, EscapeAndCtrlCClickTheCloseBox)
{
	for (const char* key : {"Escape", "C-c"}) {
		SCOPED_TRACE(key);
		FormRun& run = new_run();
		run.start_copy_window(run.copy_command());
		ASSERT_TRUE(run.tmux.send({"Space", key}));
		int status = -1;
		ASSERT_TRUE(run.tmux.wait_exit(&status)) << run.tmux.screen();
		EXPECT_EQ(status, 0);
		const std::string shown =
		    wellkit::test::fold_dumps(run.tmux.history(), wellkit::test::DumpCode::kShown);
		EXPECT_NE(shown.find("window::MessageReceived()\n<dump 0>\n"), std::string::npos) << shown;
		EXPECT_NE(shown.find("window destructor\n"), std::string::npos) << shown;
		EXPECT_EQ(shown.find("to clipboard"), std::string::npos) << shown;
		EXPECT_EQ(clipboard_of(run.env), "");
	}
}

TEST_F(TerminalFormTest, AResizedTerminalGetsTheFormDrawnToItsSize)
{
	FormRun& run = new_run();
	run.start_copy_window(run.copy_command());
	// At 50 columns the cells are narrower and the buttons' band does not
	// fit: it goes on on the next line.
	ASSERT_TRUE(run.tmux.resize(50, 12));
	run.wait_for_row(11, std::string(kFormKeys).substr(0, 50));
	const std::string narrow = run.tmux.screen();
	EXPECT_EQ(top_of(narrow, 7), "Attribute Copy\n"
	                             "--------------------------------------------------\n"
	                             "  File:        notes.txt\n"
	                             "  Author     [Ann                        ]  [ ]\n"
	                             "  Comment    [hello                      ]  [ ]\n"
	                             "  Title      [Notes                      ]  [ ]\n"
	                             " < About > < Invert Selection > < Cancel >\n");
	EXPECT_EQ(row_of(narrow, 7), " < Copy >");
	EXPECT_EQ(row_of(narrow, 11), std::string(kFormKeys).substr(0, 50));
	ASSERT_TRUE(run.tmux.resize(100, 30));
	run.wait_for_row(29, kFormKeys);
	EXPECT_EQ(top_of(run.tmux.screen(), 7), copy_form(false, false));
	ASSERT_TRUE(run.tmux.send({"Escape"}));
	int status = -1;
	ASSERT_TRUE(run.tmux.wait_exit(&status)) << run.tmux.screen();
	EXPECT_EQ(status, 0);
}

TEST_F(TerminalFormTest, DirectLaunchOfferAnsweredWithEnter)
{
	FormRun& run = new_run();
	ASSERT_TRUE(run.env.ok());
	const std::string start = run.env.file("elsewhere/Dupwell");
	ASSERT_TRUE(wellkit::test::make_dirs(run.env.file("elsewhere")));
	fs::copy_file(wellkit::test::addon_path("Dupwell"), start);
	fs::permissions(start, fs::perms::owner_all);
	ASSERT_TRUE(run.tmux.start(run.env.env(), {start}));
	std::string screen;
	ASSERT_TRUE(run.tmux.wait_for(
	    [](const std::string& s) { return s.find("< Don't move > < Move >") != std::string::npos; },
	    &screen))
	    << screen;
	EXPECT_NE(screen.find("| Hi, I'm Dupwell 001."), std::string::npos) << screen;
	EXPECT_NE(screen.find("+- Dupwell -"), std::string::npos) << screen;
	// Move, the last button, is chosen: the cursor stands on its label.
	int row = 0;
	while (row < 30 && row_of(screen, row).find("< Move >") == std::string::npos)
		row++;
	const size_t move = row_of(screen, row).find("< Move >");
	const std::string on_move = std::to_string(move + 2) + "," + std::to_string(row);
	EXPECT_EQ(run.cursor_at(on_move), on_move) << screen;

	ASSERT_TRUE(run.tmux.send({"Enter"}));
	ASSERT_TRUE(run.tmux.wait_for(
	    [](const std::string& s) { return s.find("< Oki >") != std::string::npos; }, &screen))
	    << screen;
	EXPECT_NE(screen.find("| Dupwell v001"), std::string::npos) << screen;
	// A button's first letter presses it.
	ASSERT_TRUE(run.tmux.send({"o"}));
	int status = -1;
	ASSERT_TRUE(run.tmux.wait_exit(&status)) << run.tmux.screen();
	EXPECT_EQ(status, 0);
	EXPECT_FALSE(fs::exists(start));
	EXPECT_TRUE(fs::exists(run.env.tracker_addons() + "/Dupwell"));
	EXPECT_NE(run.tmux.history().find("\nDupwell -- main()\n"), std::string::npos)
	    << run.tmux.history();
}

// Ctrl-Z stops the job as it does for any program at a shell with job
// control: the terminal is back as it was, with the output so far, and fg
// brings the form back as it was left.
TEST_F(TerminalFormTest, CtrlZStopsTheJobAndFgBringsTheFormBack)
{
	FormRun& run = new_run();
	ASSERT_FALSE(run.subject.empty());
	ASSERT_TRUE(run.tmux.start(run.env.env(), {"bash", "--norc", "--noprofile", "-i"}));
	std::string line;
	for (const std::string& arg : run.copy_command()) {
		line += line.empty() ? "'" : " '";
		for (char c : arg)
			line += c == '\'' ? std::string("'\\''") : std::string(1, c);
		line += "'";
	}
	ASSERT_TRUE(run.tmux.send({line, "Enter"}));
	std::string screen;
	const auto form_shown = [](const std::string& s) {
		return s.find("< Copy >") != std::string::npos && s.find(kFormKeys) != std::string::npos;
	};
	ASSERT_TRUE(run.tmux.wait_for(form_shown, &screen)) << screen;
	ASSERT_TRUE(run.tmux.send({"Space"}));
	run.wait_for_row(3, "[x]");

	ASSERT_TRUE(run.tmux.send({"C-z"}));
	ASSERT_TRUE(run.tmux.wait_for(
	    [](const std::string& s) { return s.find("Stopped") != std::string::npos; }, &screen))
	    << screen;
	EXPECT_EQ(run.tmux.query("#{alternate_on}"), "0");
	// The output kept while the form was up is on the terminal now.
	EXPECT_NE(screen.find("window::MessageReceived()"), std::string::npos) << screen;

	ASSERT_TRUE(run.tmux.send({"fg", "Enter"}));
	ASSERT_TRUE(run.tmux.wait_for(form_shown, &screen)) << screen;
	run.wait_for_row(3, "[x]");
	ASSERT_TRUE(run.tmux.send({"Escape"}));
	ASSERT_TRUE(run.tmux.wait_for(
	    [](const std::string& s) { return s.find("window destructor") != std::string::npos; },
	    &screen))
	    << screen;
	EXPECT_EQ(run.tmux.query("#{alternate_on}"), "0");
}

TEST_F(TerminalFormTest, SignalsRestoreTheTerminalAndShowTheOutputKeptAside)
{
	const struct {
		int signal_number;
		const char* status; // the shell's $? for the host, empty for any
	} cases[] = {{SIGINT, "130"}, {SIGTERM, "143"}, {SIGHUP, "129"}, {SIGSEGV, ""}};
	for (const auto& c : cases) {
		SCOPED_TRACE(strsignal(c.signal_number));
		FormRun& run = new_run();
		// The shell records the terminal's settings before and after.
		std::vector<std::string> argv = run.copy_command();
		const std::string script = "stty -g >'" + run.env.file("before") +
		                           "'; \"$0\" \"$@\"; echo $? >'" + run.env.file("status") +
		                           "'; stty -g >'" + run.env.file("after") + "'";
		argv.insert(argv.begin(), {"sh", "-c", script});
		run.start_copy_window(argv);
		// A tick makes the window write its trace while the form is up.
		ASSERT_TRUE(run.tmux.send({"Space"}));
		run.wait_for_row(3, "[x]");
		EXPECT_EQ(run.tmux.screen().find("MessageReceived"), std::string::npos);
		const pid_t host = child_of(static_cast<pid_t>(std::stoi(run.tmux.query("#{pane_pid}"))));
		ASSERT_GT(host, 0);
		ASSERT_EQ(kill(host, c.signal_number), 0);
		int status = -1;
		ASSERT_TRUE(run.tmux.wait_exit(&status)) << run.tmux.screen();
		EXPECT_EQ(run.tmux.query("#{alternate_on}"), "0");
		const std::string before = wellkit::test::read_file(run.env.file("before"));
		EXPECT_FALSE(before.empty());
		EXPECT_EQ(wellkit::test::read_file(run.env.file("after")), before);
		const std::string host_status = wellkit::test::read_file(run.env.file("status"));
		if (c.status[0] != '\0')
			EXPECT_EQ(host_status, std::string(c.status) + "\n");
		else
			EXPECT_NE(host_status, "0\n");
		EXPECT_NE(run.tmux.history().find("window::MessageReceived()\n"), std::string::npos)
		    << run.tmux.history();
	}
}

TEST_F(TerminalTest, ScriptsAndTheHeadlessChoiceKeepTheHeadlessBackend)
{
	// At a terminal, a named input script or WELLKIT_UI=headless means no
	// greeting and no prompt: the script (or its absence) plays, and what
	// is answered or closed for lack of input says so.
	const struct {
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
		const Session s = run_on_terminal(
		    env, {wellkit::test::host_path(), wellkit::test::addon_path("Dupwell"), file},
		    "this line is never read\n", extra);
		ASSERT_FALSE(s.timed_out) << s.transcript;
		EXPECT_EQ(s.exit_code, 0);
		const bool scripted = c.extra[0].first == "WELLKIT_INPUT";
		EXPECT_EQ(s.transcript,
		          scripted ? kAbout + std::string("wellkit: for lack of input, the alert takes "
		                                          "its first button: 0 [Oki]\n")
		                   : "wellkit: the window \"Attribute Copy\" closes at once for lack of "
		                     "input (headless, and no WELLKIT_INPUT names a script)\n");
		EXPECT_NE(s.trace.find("window destructor\n"), std::string::npos) << s.trace;
	}
}

} // namespace
