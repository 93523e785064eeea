// The outcome of a run from a menu, end to end: the real host, with --log,
// under a private D-Bus session bus (dbus-daemon with a configuration of
// the test's own, which starts no service) where the test's notification
// recorder owns org.freedesktop.Notifications. The notifications it
// records, the log's last lines and the exit status are compared exactly.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "IsolatedEnv.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

using namespace std::string_literals;

namespace wellkit::test {
namespace {

const std::string kRecorder = NOTIFICATION_RECORDER_PATH;
const std::string kDbusDaemon = "/usr/bin/dbus-daemon";

// Waits up to five seconds for ready() to hold.
template <typename Ready> bool wait_until(Ready ready)
{
	for (int i = 0; i < 500; ++i) {
		if (ready())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

// The lines of the log's last run after its heading, which names the time
// in UTC.
std::string last_run_of(const std::string& log)
{
	const std::string text = read_file(log);
	const size_t heading = text.rfind(" UTC: ");
	return heading == std::string::npos ? text : text.substr(text.find('\n', heading) + 1);
}

class NotificationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (access(kDbusDaemon.c_str(), X_OK) != 0)
			GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus";
		ASSERT_TRUE(env_.ok());
		ASSERT_TRUE(is_built(host_path()));
		ASSERT_TRUE(make_dirs(env_.file("files")));
		ASSERT_TRUE(make_dirs(env_.file("runtime")));
		socket_ = env_.file("runtime/bus");
		ASSERT_TRUE(write_file(env_.file("bus.conf"),
		                       "<busconfig><type>session</type>"
		                       "<listen>unix:path=" +
		                           socket_ +
		                           "</listen><auth>EXTERNAL</auth>"
		                           "<policy context=\"default\">"
		                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
		                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
		                           "</policy></busconfig>\n"));
		std::string error;
		ASSERT_TRUE(bus_.start(
		    {kDbusDaemon, "--nofork", "--nopidfile", "--config-file=" + env_.file("bus.conf")}, {},
		    env_.file("bus.log"), &error))
		    << error;
		struct stat st;
		ASSERT_TRUE(wait_until([&] { return stat(socket_.c_str(), &st) == 0; }))
		    << read_file(env_.file("bus.log"));
		env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_);
		env_.set("XDG_RUNTIME_DIR", env_.file("runtime"));
		env_.set("XDG_STATE_HOME", env_.file("state"));
		record_ = env_.file("notifications.txt");
	}

	// Starts the recorder and waits until it owns the service's name.
	void start_recorder()
	{
		std::string error;
		ASSERT_TRUE(
		    recorder_.start({kRecorder, record_}, env_.env(), env_.file("recorder.out"), &error))
		    << error;
		ASSERT_TRUE(wait_until([&] {
			return read_file(env_.file("recorder.out")).find("ready\n") != std::string::npos;
		})) << read_file(env_.file("recorder.out"));
	}

	std::string f(const std::string& name) const { return env_.file("files/" + name); }
	std::string log(const char* addon) const
	{
		return env_.file("state/wellkit/") + addon + ".log";
	}

	// Runs the add-on from a menu: with --log and the host's options, on
	// the files named, under the command prefix.
	RunResult from_menu(const char* addon, const std::vector<std::string>& names,
	                    const std::vector<std::string>& prefix = {},
	                    const std::vector<std::string>& options = {})
	{
		std::vector<std::string> argv = prefix;
		argv.insert(argv.end(), {host_path(), "--log"});
		argv.insert(argv.end(), options.begin(), options.end());
		argv.insert(argv.end(), {"--folder", env_.file("files"), addon_path(addon)});
		for (const std::string& name : names)
			argv.push_back(f(name));
		return env_.run(argv);
	}

	IsolatedEnv env_;
	std::string socket_;
	std::string record_;
	Child bus_;
	Child recorder_;
};

// A paste always says what it did; the summary's numbers are what was
// written, and a file that refused the pairs is named with the reason.
TEST_F(NotificationTest, APasteEndsWithASummaryOfWhatHappened)
{
	// Root may change any file: its runs are made without its capabilities,
	// so that a file's mode binds it as it binds anyone.
	std::vector<std::string> user;
	if (geteuid() == 0) {
		if (access("/usr/bin/setpriv", X_OK) != 0)
			GTEST_SKIP() << "setpriv is missing (util-linux): root cannot be refused a file";
		user = {"/usr/bin/setpriv", "--bounding-set=-all", "--inh-caps=-all", "--"};
	}
	ASSERT_NO_FATAL_FAILURE(start_recorder());
	for (const char* name : {"a", "b", "c", "locked"})
		ASSERT_TRUE(write_file(f(name), "data"));
	ASSERT_EQ(chmod(f("locked").c_str(), 0444), 0);
	const std::string details = "Details in " + log("Dropwell");

	const struct {
		const char* what;
		std::vector<std::string> record; // the clipboard tool's set items
		std::vector<std::string> files;
		int status;
		std::string notification; // APP|ICON|SUMMARY|BODY
		std::string logged;       // the log's lines after the trace
	} cases[] = {
	    {"three pairs onto three files",
	     {"name=xdg.comment", "value=hello", "name=xdg.tags", "value=red", "name=Empty", "value="},
	     {"a", "b", "c"},
	     0,
	     "Dropwell|wellkit-Dropwell|Pasted 3 attributes onto 3 files|",
	     ""},
	    {"one pair onto one file",
	     {"name=xdg.comment", "value=hello"},
	     {"a"},
	     0,
	     "Dropwell|wellkit-Dropwell|Pasted 1 attribute onto 1 file|",
	     ""},
	    {"a file the user may not change",
	     {"name=xdg.comment", "value=hello", "name=xdg.tags", "value=red"},
	     {"a", "locked", "b"},
	     4,
	     "Dropwell|wellkit-Dropwell|Pasted 2 attributes onto 2 files; could not paste onto 1 "
	     "file|Could not write 2 attributes (\"xdg.comment\", \"xdg.tags\") onto locked: "
	     "permission denied (B_PERMISSION_DENIED).\\n" +
	         details,
	     "wellkit: could not write 2 attributes (\"xdg.comment\", \"xdg.tags\") onto " +
	         f("locked") + ": permission denied (B_PERMISSION_DENIED)\n"},
	    {"only files the user may not change",
	     {"name=xdg.comment", "value=hello"},
	     {"locked"},
	     4,
	     "Dropwell|wellkit-Dropwell|Could not paste onto 1 file|Could not write the attribute "
	     "\"xdg.comment\" onto locked: permission denied (B_PERMISSION_DENIED).\\n" +
	         details,
	     "wellkit: could not write the attribute \"xdg.comment\" onto " + f("locked") +
	         ": permission denied (B_PERMISSION_DENIED)\n"},
	    {"an empty clipboard",
	     {},
	     {"a", "b"},
	     0,
	     "Dropwell|wellkit-Dropwell|Nothing was pasted: the clipboard is empty|",
	     "wellkit: the clipboard is empty: nothing was pasted\n"},
	    {"a clipboard without attributes",
	     {"str:text/plain=hello"},
	     {"a"},
	     0,
	     "Dropwell|wellkit-Dropwell|Nothing was pasted: the clipboard holds no attributes|",
	     "wellkit: the clipboard holds no attributes: nothing was pasted\n"},
	};
	// Each paste of more than one file runs again in one slice a file: the
	// slices' outcomes make the one notification of the whole run.
	for (const auto& c : cases) {
		for (const bool sliced : {false, true}) {
			if (sliced && c.files.size() < 2)
				continue;
			SCOPED_TRACE(std::string(c.what) + (sliced ? ", one slice a file" : ""));
			std::vector<std::string> set = {"set"};
			set.insert(set.end(), c.record.begin(), c.record.end());
			const RunResult filled = run_clipboard_tool(env_, set);
			ASSERT_TRUE(filled.exited(0)) << filled.describe();
			ASSERT_TRUE(write_file(record_, ""));

			const std::vector<std::string> jobs = {"--jobs", std::to_string(c.files.size())};
			const RunResult r =
			    from_menu("Dropwell", c.files, user, sliced ? jobs : std::vector<std::string>{});
			EXPECT_TRUE(r.exited(c.status)) << r.describe();
			EXPECT_EQ(r.out, "");
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(read_file(record_), c.notification + "\n");
			const std::string logged = last_run_of(log("Dropwell"));
			EXPECT_EQ(logged.substr(logged.size() - std::min(logged.size(), c.logged.size() + 2)),
			          "\n\n" + c.logged)
			    << logged;
		}
	}
}

// A Cut or a Copy is quiet when all went well, and says what failed when
// something did. Outside a menu's run nothing is sent.
TEST_F(NotificationTest, ACutOrCopyNotifiesOnlyAFailure)
{
	ASSERT_NO_FATAL_FAILURE(start_recorder());
	ASSERT_TRUE(write_file(f("a"), "data"));
	ASSERT_TRUE(set_xattr(f("a"), "xdg.comment", "hello\0"s));
	ASSERT_TRUE(env_.set_input("tick xdg.comment\npress Copy\n"));

	RunResult r = from_menu("Dupwell", {"a"});
	EXPECT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(read_file(record_), "");

	env_.set("WELLKIT_FAULTS", "clipboard.commit@1");
	r = from_menu("Dupwell", {"a"});
	EXPECT_TRUE(r.exited(4)) << r.describe();
	EXPECT_EQ(read_file(record_),
	          "Dupwell|wellkit-Dupwell|Could not write to the clipboard|Could not write to the "
	          "clipboard: no room left on the file system (B_DEVICE_FULL).\\nDetails in " +
	              log("Dupwell") + "\n");

	// From a terminal the same failure is told on standard error alone.
	ASSERT_TRUE(write_file(record_, ""));
	r = env_.run(host_command(env_.file("files"), "Dupwell", {f("a")}));
	EXPECT_TRUE(r.exited(4)) << r.describe();
	EXPECT_EQ(r.err, "wellkit: beep\nwellkit: could not write to the clipboard: no room left on "
	                 "the file system (B_DEVICE_FULL)\n");
	EXPECT_EQ(read_file(record_), "");
}

// An undo from its menu entry says what it restored, what it left and
// when there was nothing to undo; the details go to undo's log.
TEST_F(NotificationTest, AnUndoFromAMenuSaysWhatItDid)
{
	ASSERT_NO_FATAL_FAILURE(start_recorder());
	for (const char* name : {"a", "b"})
		ASSERT_TRUE(write_file(f(name), "data"));
	const RunResult filled = run_clipboard_tool(env_, {"set", "name=xdg.comment", "value=hi"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();
	const std::vector<std::string> paste = {host_path(), addon_path("Dropwell"), f("a"), f("b")};
	const std::vector<std::string> undo = {host_path(), "--log", "undo"};
	const std::string details = "\\nDetails in " + log("undo");

	ASSERT_TRUE(env_.run(paste).exited(0));
	ASSERT_TRUE(write_file(record_, ""));
	RunResult r = env_.run(undo);
	EXPECT_TRUE(r.exited(0)) << r.describe();
	std::string told = read_file(record_);
	const std::string head = "wellkit|wellkit|Undid Dropwell of ";
	const std::string tail = " UTC: 2 attributes restored on 2 files.|\n";
	ASSERT_GT(told.size(), head.size() + tail.size()) << told;
	EXPECT_EQ(told.substr(0, head.size()), head);
	EXPECT_EQ(told.substr(told.size() - tail.size()), tail);

	ASSERT_TRUE(env_.run(paste).exited(0));
	ASSERT_TRUE(set_xattr(f("b"), "xdg.comment", "changed by hand"));
	ASSERT_TRUE(write_file(record_, ""));
	r = env_.run(undo);
	EXPECT_TRUE(r.exited(4)) << r.describe();
	told = read_file(record_);
	const std::string left = " UTC: 1 attribute restored on 1 file.|Left 1 attribute as it was: "
	                         "changed since, gone or not writable." +
	                         details + "\n";
	ASSERT_GT(told.size(), left.size()) << told;
	EXPECT_EQ(told.substr(told.size() - left.size()), left);
	EXPECT_NE(read_file(log("undo"))
	              .find("wellkit: left \"xdg.comment\" on " + f("b") +
	                    ": it was changed since; kept as it is\n"),
	          std::string::npos);

	ASSERT_TRUE(set_xattr(f("b"), "xdg.comment", "hi\0"s));
	ASSERT_TRUE(write_file(record_, ""));
	r = env_.run(undo);
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(read_file(record_),
	          "wellkit|wellkit|Nothing to undo|No Paste or Cut is left to take back." + details +
	              "\n");
}

// Without a notification service, or without a bus, or with a bus that
// never answers, the paste is still done and the log says why nothing
// was shown.
TEST_F(NotificationTest, WithoutAServiceTheRunGoesOnAndTheLogSaysSo)
{
	ASSERT_TRUE(write_file(f("a"), "data"));
	const RunResult filled = run_clipboard_tool(env_, {"set", "name=xdg.comment", "value=hi"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();

	// A socket that takes connections and never answers them.
	const std::string silent = env_.file("runtime/silent");
	const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(listener, 0);
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	ASSERT_LT(silent.size(), sizeof address.sun_path);
	silent.copy(address.sun_path, silent.size());
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
	ASSERT_EQ(listen(listener, 8), 0);

	const struct {
		const char* what;
		std::string address; // DBUS_SESSION_BUS_ADDRESS, or kUnsetVariable
		std::string runtime; // XDG_RUNTIME_DIR
		std::string logged;  // the log's last line, after "wellkit: no desktop notification: "
	} cases[] = {
	    {"a bus without the service", "unix:path=" + socket_, env_.file("runtime"),
	     "no notification service runs on the session bus"},
	    {"no bus", kUnsetVariable, env_.file("files"),
	     "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"},
	    {"a bus that does not answer", "unix:path=" + silent, env_.file("runtime"),
	     "cannot reach the session bus at unix:path=" + silent + ": Operation was cancelled"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		env_.set("DBUS_SESSION_BUS_ADDRESS", c.address);
		env_.set("XDG_RUNTIME_DIR", c.runtime);
		(void)remove_xattr(f("a"), "xdg.comment");
		const RunResult r = from_menu("Dropwell", {"a"});
		EXPECT_TRUE(r.exited(0)) << r.describe();
		EXPECT_EQ(get_xattr(f("a"), "xdg.comment"), "hi\0"s);
		const std::string logged = last_run_of(log("Dropwell"));
		const std::string line = "wellkit: no desktop notification: " + c.logged + "\n";
		EXPECT_EQ(logged.substr(logged.size() - std::min(logged.size(), line.size())), line)
		    << logged;
	}
	close(listener);
}

} // namespace
} // namespace wellkit::test
