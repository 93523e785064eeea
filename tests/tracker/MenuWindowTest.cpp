// An add-on chosen from a file manager's menu, with a display: the entry
// written by `wellkit integrate` (here the Nautilus script, started as
// Nautilus starts it: no terminal, DISPLAY set, nothing else chosen) opens
// a real window on a private Xvfb, and the run's output reaches the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XServer.h"

namespace wellkit::test {
namespace {

TEST(MenuWindowTest, TheWindowIsARealOneAndItsTraceGoesToTheLog)
{
	WELLKIT_SKIP_IF_MISSING(gui_tools_missing());
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dupwell");
	XServer server;
	ASSERT_TRUE(server.ok()) << server.error();
	XClient client(server.display());
	ASSERT_TRUE(client.ok());

	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	env.set("XDG_CONFIG_HOME", env.file("config"));
	env.set("XDG_STATE_HOME", env.file("state"));
	ASSERT_TRUE(make_dirs(env.tracker_addons()));
	const std::string installed = env.tracker_addons() + "/Dupwell";
	ASSERT_TRUE(write_file(installed, read_file(addon_path("Dupwell"))));
	ASSERT_EQ(chmod(installed.c_str(), 0755), 0);
	RunResult integrated = env.run({host_path(), "integrate"});
	ASSERT_TRUE(integrated.exited(0)) << integrated.describe();

	const std::string folder = env.file("shown");
	ASSERT_TRUE(make_dirs(folder));
	ASSERT_TRUE(write_file(folder + "/-subject", "x"));
	env.set("WELLKIT_UI", kUnsetVariable);
	env.set("WELLKIT_INPUT", kUnsetVariable);
	env.set("DISPLAY", server.display());
	const std::vector<std::string> argv = {
	    "/bin/sh", "-c",   "cd \"$1\" && shift && exec \"$@\"",
	    "sh",      folder, env.file("data/nautilus/scripts/Copy Attributes\u2026"),
	    "-subject"};
	const std::map<std::string, std::string> vars = env.env();
	auto run = std::async(std::launch::async, [argv, vars] { return run_process(argv, vars); });

	const unsigned long window = find_window(server.display(), "Attribute Copy");
	ASSERT_NE(window, 0u) << "no window titled Attribute Copy";
	ASSERT_TRUE(client.settle(window));
	ASSERT_TRUE(client.send_close_request(window));
	ASSERT_EQ(run.wait_for(std::chrono::seconds(90)), std::future_status::ready);
	RunResult closed = run.get();
	ASSERT_TRUE(closed.exited(0)) << closed.describe();
	EXPECT_EQ(closed.out + closed.err, "");

	const std::string log = read_file(env.file("state/wellkit/Dupwell.log"));
	const std::string header_end = ", display " + server.display() + "\n";
	EXPECT_NE(log.find(header_end), std::string::npos) << log;
	EXPECT_EQ(log.find("headless"), std::string::npos) << log;
	EXPECT_NE(log.find("\nDupwell -- process_refs()\n"), std::string::npos) << log;
	EXPECT_NE(log.find("window destructor\n"), std::string::npos) << log;
}

} // namespace
} // namespace wellkit::test
