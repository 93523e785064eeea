// The headless backend's input script: each case runs the probe window
// program with a script and compares its standard output (the program's
// trace) and standard error (dumps and reports) exactly.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
	int exit_status = -1;
	std::string out;
	std::string err;
};

std::string read_file(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class ScriptTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/wellkit-script-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir_ = pattern;
	}
	void TearDown() override
	{
		for (const char* leaf : {"/script", "/out", "/err"})
			unlink((dir_ + leaf).c_str());
		rmdir(dir_.c_str());
	}

	// Runs the probe with `script` as its input, or with WELLKIT_INPUT set
	// to `input` instead when given.
	Outcome run(const std::string& script, const char* mode = nullptr, const char* input = nullptr)
	{
		const std::string script_path = dir_ + "/script";
		{
			std::ofstream file(script_path);
			file << script;
		}
		std::vector<std::string> env_strings;
		for (char** e = environ; *e != nullptr; e++) {
			if (strncmp(*e, "WELLKIT_", 8) != 0 && strncmp(*e, "DISPLAY=", 8) != 0)
				env_strings.push_back(*e);
		}
		env_strings.push_back("WELLKIT_UI=headless");
		env_strings.push_back("WELLKIT_INPUT=" + (input != nullptr ? input : script_path));
		std::vector<char*> env;
		for (std::string& s : env_strings)
			env.push_back(s.data());
		env.push_back(nullptr);

		std::string probe = SCRIPT_PROBE;
		std::string mode_arg = mode != nullptr ? mode : "";
		std::vector<char*> argv{probe.data()};
		if (mode != nullptr)
			argv.push_back(mode_arg.data());
		argv.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(),
		                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err").c_str(),
		                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		pid_t pid = -1;
		Outcome outcome;
		const int spawned =
		    posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), env.data());
		posix_spawn_file_actions_destroy(&actions);
		EXPECT_EQ(spawned, 0) << strerror(spawned);
		if (spawned != 0)
			return outcome;
		int status = 0;
		waitpid(pid, &status, 0);
		outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		outcome.out = read_file(dir_ + "/out");
		outcome.err = read_file(dir_ + "/err");
		return outcome;
	}

	std::string dir_;
};

const char* const kButtons =
    "    BButton \"about\" frame=(10,130,60,150) label=\"About\" value=0 enabled=1\n"
    "    BButton \"tick\" frame=(140,130,240,150) label=\"Invert Selection\" value=0 enabled=1\n"
    "    BButton \"about\" frame=(250,130,300,150) label=\"Cancel\" value=0 enabled=1\n"
    "    BButton \"about\" frame=(310,130,360,150) label=\"Copy\" value=0 enabled=1\n";

const std::string kHead =
    "window \"Attribute Copy\" frame=(0,0,380,170)\n"
    "  BView \"main\" frame=(0,0,380,170) color=(200,200,200,0)\n"
    "    BStringView \"about\" frame=(10,10,380,30) text=\"File:        notes.txt\"\n";

const std::string kClosedAtOrigin = "quit at (0,0)\nwindow destructor\ndone\n";

// The probe's about alert and its offer, as the backend shows them.
const std::string kAboutBlock = "wellkit: alert (no title) (info, width as usual)\n"
                                "  Dupwell v001\n"
                                "  \n"
                                "  \n"
                                "  buttons: 0 [Oki]\n";
const std::string kOfferBlock = "wellkit: alert \"Dupwell\" (info, width from widest)\n"
                                "  I could try to move myself\n"
                                "  buttons: 0 [Don't move]  1 [Move]\n";

struct ScriptCase {
	const char* what;
	const char* mode;
	std::string script;
	std::string out;
	std::string err;
	int status = 0; // 3: the script fell short
};

// The line of an alert that took its first button for lack of input.
std::string first_button(const char* label)
{
	return std::string("wellkit: for lack of input, the alert takes its first button: 0 [") +
	       label + "]\n";
}

TEST_F(ScriptTest, ScriptsDriveTheWindowTheSameWayEveryTime)
{
	const ScriptCase cases[] = {
	    {"no lines: the close box is clicked", nullptr, "", kClosedAtOrigin, ""},
	    {"dump of the window as built", nullptr, "dump\n", kClosedAtOrigin,
	     kHead +
	         "    BTextControl \"attr\" frame=(10,40,330,60) label=\"Comment\" text=\"hello\" "
	         "value=0 enabled=0 divider=90\n"
	         "    BCheckBox \"aaa\" frame=(340,40,360,60) label=\"bbb\" value=0 enabled=1\n"
	         "    BTextControl \"attr\" frame=(10,70,330,90) label=\"Keywords\" text=\"a b\" "
	         "value=0 enabled=0 divider=90\n"
	         "    BCheckBox \"aaa\" frame=(340,70,360,90) label=\"bbb\" value=0 enabled=1\n"
	         "    BTextControl \"attr\" frame=(10,100,330,120) label=\"Empty\" text=\"\" "
	         "value=0 enabled=0 divider=90\n"
	         "    BCheckBox \"aaa\" frame=(340,100,360,120) label=\"bbb\" value=0 enabled=1\n" +
	         kButtons},
	    {"tick, type, invert, copy", nullptr,
	     "click aaa 2\ntype attr 2 new  value\nclick aaa 0\nclick tick\ndump\nclick about 3\n",
	     "row 2\nrow 0\nmessage 'sall'\nmessage 'copy'\ncopy Keywords=a b\n" + kClosedAtOrigin,
	     kHead +
	         "    BTextControl \"attr\" frame=(10,40,330,60) label=\"Comment\" text=\"hello\" "
	         "value=0 enabled=0 divider=90\n"
	         "    BCheckBox \"aaa\" frame=(340,40,360,60) label=\"bbb\" value=0 enabled=1\n"
	         "    BTextControl \"attr\" frame=(10,70,330,90) label=\"Keywords\" text=\"a b\" "
	         "value=0 enabled=1 divider=90\n"
	         "    BCheckBox \"aaa\" frame=(340,70,360,90) label=\"bbb\" value=1 enabled=1\n"
	         "    BTextControl \"attr\" frame=(10,100,330,120) label=\"Empty\" "
	         "text=\"new  value\" value=0 enabled=0 divider=90\n"
	         "    BCheckBox \"aaa\" frame=(340,100,360,120) label=\"bbb\" value=0 enabled=1\n" +
	         kButtons},
	    {"enter in an enabled and a disabled text control", nullptr,
	     "click aaa\nenter attr 0\nenter attr 1\n", "row 0\nmessage 'blah'\n" + kClosedAtOrigin,
	     ""},
	    {"move, then the close box", nullptr, "move 120 80\nclose\n",
	     "quit at (120,80)\nwindow destructor\ndone\n", ""},
	    {"cancel button", nullptr, "click about 2\n", "message 'canc'\n" + kClosedAtOrigin, ""},
	    {"bad lines are reported and skipped", nullptr,
	     "click aaa 3\nclick aaa x\njump\ntype aaa hi\ntype attr hi\nclick about\n"
	     "move 1e99999 3\nanswer -1\n# a comment\n\nclick\nclose now\nclick aaa 1 2\n",
	     kClosedAtOrigin,
	     "wellkit: input line 1: no view named \"aaa\" [3] in the front window\n"
	     "wellkit: input line 2: bad number \"x\"\n"
	     "wellkit: input line 3: unknown action \"jump\"\n"
	     "wellkit: input line 4: \"aaa\" [0] is not a text control\n"
	     "wellkit: input line 6: \"about\" [0] takes no clicks\n"
	     "wellkit: input line 7: bad number \"1e99999\"\n"
	     "wellkit: input line 8: bad number \"-1\"\n"
	     "wellkit: input line 11: \"click\" needs a view name\n"
	     "wellkit: input line 12: too many words after \"close\"\n"
	     "wellkit: input line 13: too many words after \"click\"\n",
	     3},
	    {"an alert on the window's thread, answered", nullptr,
	     "click about 1\nanswer 0\nclick aaa 1\n",
	     "message 'abou'\nabout answered 0\nrow 1\n" + kClosedAtOrigin, kAboutBlock},
	    {"an answer kept for the next alert", nullptr, "answer 0\nclick about 1\n",
	     "message 'abou'\nabout answered 0\n" + kClosedAtOrigin, kAboutBlock},
	    {"an alert without an answer takes its first button", nullptr, "click about 1\n",
	     "message 'abou'\nabout answered 0\n" + kClosedAtOrigin, kAboutBlock + first_button("Oki")},
	    {"an answer the alert has no button for", nullptr, "click about 1\nanswer 5\nanswer 0\n",
	     "message 'abou'\nabout answered 0\n" + kClosedAtOrigin,
	     kAboutBlock + "wellkit: input line 2: the alert has no button 5\n", 3},
	    {"a kept answer the alert has no button for", nullptr, "answer 5\nclick about 1\n",
	     "message 'abou'\nabout answered 0\n" + kClosedAtOrigin,
	     kAboutBlock + "wellkit: input line 1: the alert has no button 5\n" + first_button("Oki"),
	     3},
	    {"dump while the window's alert is open shows the alert", nullptr,
	     "click about 1\ndump\nanswer 0\nclick about 1\nanswer 0\n",
	     "message 'abou'\nabout answered 0\nmessage 'abou'\nabout answered 0\n" + kClosedAtOrigin,
	     kAboutBlock + kAboutBlock + kAboutBlock},
	    {"an alert on the main thread, and a line while no window is open", "alert-first",
	     "click aaa\nanswer 1\nclick aaa 1\n", "offer answered 1\nrow 1\n" + kClosedAtOrigin,
	     kOfferBlock + "wellkit: input line 1: no window is open\n", 3},
	    {"dump while the main thread's alert is open shows the alert", "alert-first",
	     "dump\nanswer 0\n", "offer answered 0\n" + kClosedAtOrigin, kOfferBlock + kOfferBlock},
	    {"tick, untick and set reach rows by their labels, press a button by its label", nullptr,
	     "tick Keywords\nset Keywords new  words\ntick Keywords\ntick Comment\nuntick Comment\n"
	     "untick Empty\npress Copy\n",
	     "row 1\nrow 0\nrow 0\nmessage 'copy'\ncopy Keywords=new  words\n" + kClosedAtOrigin, ""},
	    {"labels with blanks, and names in quotes", nullptr,
	     "press Invert Selection  \nset \"Comment\" say \"hi\"\nuntick \"Keywords\"\npress "
	     "\"Copy\"\n",
	     "message 'sall'\nrow 1\nmessage 'copy'\ncopy Comment=say \"hi\"\ncopy Empty=\n" +
	         kClosedAtOrigin,
	     ""},
	    {"press answers the window's alert by a button's label", nullptr,
	     "press About\npress Oki\npress Cancel\n",
	     "message 'abou'\nabout answered 0\nmessage 'canc'\n" + kClosedAtOrigin, kAboutBlock},
	    {"press answers the main thread's alert by a button's label", "alert-first",
	     "press Move\ntick Comment\n", "offer answered 1\nrow 0\n" + kClosedAtOrigin, kOfferBlock},
	    {"rows and labels that cannot be played are reported and skipped", nullptr,
	     "tick Nope\ntick bbb\nset Comment x\npress Paste\npress about\npress\nset\n"
	     "tick \"Comment\" x\nset \"Comment\nset \"Comment\"x y\ntick \"Key\\\\words\\\"\"\n"
	     "press About\npress Maybe\npress Oki\n",
	     "message 'abou'\nabout answered 0\n" + kClosedAtOrigin,
	     "wellkit: input line 1: no row \"Nope\" in the front window\n"
	     "wellkit: input line 2: \"bbb\" names more than one check box in the front window\n"
	     "wellkit: input line 3: the text field of \"Comment\" is disabled\n"
	     "wellkit: input line 4: no button \"Paste\" in the front window\n"
	     "wellkit: input line 5: no button \"about\" in the front window\n"
	     "wellkit: input line 6: \"press\" needs a label\n"
	     "wellkit: input line 7: \"set\" needs a name\n"
	     "wellkit: input line 8: words after the closing quote\n"
	     "wellkit: input line 9: the quote is not closed\n"
	     "wellkit: input line 10: no blank after the closing quote\n"
	     "wellkit: input line 11: no row \"Key\\words\"\" in the front window\n" +
	         kAboutBlock + "wellkit: input line 13: the alert has no button \"Maybe\"\n",
	     3},
	    {"rows named by a string view in the same band", "rows",
	     "set Size 11\ntick Size\nset Size 12\ntick Twice\ntick Same\ntick Lonely\nset Twice x\n"
	     "untick Locked\ntick Locked\n",
	     "box 0\nquit with size 12\ndone\n",
	     "wellkit: input line 1: the text field of \"Size\" is disabled\n"
	     "wellkit: input line 4: \"Twice\" names more than one check box in the front window\n"
	     "wellkit: input line 5: \"Same\" names more than one check box in the front window\n"
	     "wellkit: input line 6: no check box in the row \"Lonely\"\n"
	     "wellkit: input line 7: no text field in the row \"Twice\"\n"
	     "wellkit: input line 9: the check box of \"Locked\" is disabled\n",
	     3},
	    {"lines of the longest length are played (a carriage return not counted), a longer one "
	     "ends the script",
	     nullptr,
	     "click aaa 0\n#" + std::string(65535, 'x') + "\r\n#" + std::string(65535, 'z') +
	         "\nclick aaa 1\n" + std::string(65537, 'y') + "\nclick aaa 2\n",
	     "row 0\nrow 1\n" + kClosedAtOrigin,
	     "wellkit: input line 5: longer than 65536 bytes; the rest of the script is not played\n",
	     3},
	    {"a line with a NUL byte is skipped", nullptr,
	     std::string("click aaa") + '\0' + " 1\nclick aaa 1\n", "row 1\n" + kClosedAtOrigin,
	     "wellkit: input line 1: holds a NUL byte\n", 3},
	};
	for (const ScriptCase& c : cases) {
		SCOPED_TRACE(c.what);
		const Outcome outcome = run(c.script, c.mode);
		EXPECT_EQ(outcome.exit_status, c.status);
		EXPECT_EQ(outcome.out, c.out);
		EXPECT_EQ(outcome.err, c.err);
	}
}

TEST_F(ScriptTest, AnUnreadableScriptIsReportedAndPlayedAsEmpty)
{
	// /dev/zero has no end, and a device may act on being opened: none is
	// read. (A FIFO is read, waiting for its writer: tests/robustness.)
	const std::string link = dir_ + "/zero";
	ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0) << strerror(errno);
	const std::string kDevice = "not a regular file, a pipe or a FIFO";
	const struct {
		const char* what;
		std::string path;
		std::string reason;
	} cases[] = {
	    {"missing file", dir_ + "/missing", "No such file or directory"},
	    {"a folder", dir_, "Is a directory"},
	    {"an endless device", "/dev/zero", kDevice},
	    {"a link to an endless device", link, kDevice},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const Outcome outcome = run("", nullptr, c.path.c_str());
		EXPECT_EQ(outcome.exit_status, 3);
		EXPECT_EQ(outcome.out, kClosedAtOrigin);
		EXPECT_EQ(outcome.err,
		          "wellkit: cannot read the input script \"" + c.path + "\": " + c.reason + "\n");
	}
	unlink(link.c_str());
}

TEST_F(ScriptTest, WithoutInputAlertsAndWindowsSayWhatTheyTook)
{
	const std::string closes = "wellkit: the window \"Attribute Copy\" closes at once for lack of "
	                           "input (headless, and no WELLKIT_INPUT names a script)\n";
	const ScriptCase cases[] = {
	    {"no script: the window closes at once", nullptr, "", kClosedAtOrigin, closes},
	    {"no script: the alert takes its first button, the window closes", "alert-first", "",
	     "offer answered 0\n" + kClosedAtOrigin, kOfferBlock + first_button("Don't move") + closes},
	};
	for (const ScriptCase& c : cases) {
		SCOPED_TRACE(c.what);
		const Outcome outcome = run("", c.mode, "");
		EXPECT_EQ(outcome.exit_status, 0);
		EXPECT_EQ(outcome.out, c.out);
		EXPECT_EQ(outcome.err, c.err);
	}
	// /dev/null is an empty script: the window closes as at a script's end.
	const Outcome outcome = run("", nullptr, "/dev/null");
	EXPECT_EQ(outcome.exit_status, 0);
	EXPECT_EQ(outcome.out, kClosedAtOrigin);
	EXPECT_EQ(outcome.err, "");
}

} // namespace
