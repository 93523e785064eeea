// The worked examples of docs/scripting.md, run as the guide shows them:
// every "$ " line of its "console session" blocks goes, in order, to one
// shell started in a folder that stands for the checkout (its build/ is
// this build), and what each command writes (standard output and error
// together) must be the lines that follow it in the guide, exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

struct Command {
	std::string line;     // without its "$ "
	std::string expected; // the lines after it, each with its line end
};

// The commands of the guide's session blocks, in order.
std::vector<Command> session_commands(const std::string& guide)
{
	std::istringstream in(guide);
	std::vector<Command> commands;
	bool inside = false;
	for (std::string line; std::getline(in, line);) {
		if (!inside) {
			inside = line == "```console session";
			continue;
		}
		if (line == "```") {
			inside = false;
		} else if (line.compare(0, 2, "$ ") == 0) {
			commands.push_back(Command{line.substr(2), ""});
		} else if (!commands.empty()) {
			commands.back().expected += line + "\n";
		}
	}
	return commands;
}

// What separates the outputs of two commands in the session's output.
const char kSeparator[] = "\036\n";

TEST(ScriptingGuide, EveryExampleGivesTheOutputShown)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dupwell", "Snipwell", "Dropwell");
	for (const char* program : {"setfattr", "getfattr"}) {
		if (!on_path(program))
			GTEST_SKIP() << program << " is not installed (package attr)";
	}
	TempDir checkout;
	ASSERT_TRUE(checkout.ok());
	if (!write_file(checkout.file("probe"), "") || !set_xattr(checkout.file("probe"), "probe", "x"))
		GTEST_SKIP() << "the file system of " << checkout.path() << " takes no user attributes";

	std::ifstream file(SCRIPTING_GUIDE);
	ASSERT_TRUE(file) << SCRIPTING_GUIDE;
	std::stringstream guide;
	guide << file.rdbuf();
	const std::vector<Command> commands = session_commands(guide.str());
	ASSERT_FALSE(commands.empty()) << "no session block in " << SCRIPTING_GUIDE;

	ASSERT_EQ(symlink(WELLKIT_BUILD_DIR, checkout.file("build").c_str()), 0);
	// Each command's status survives the separator, for an "echo $?".
	std::string script = "exec 2>&1\ncd '" + checkout.path() + "' || exit 1\n";
	for (const Command& command : commands)
		script += command.line + "\n__status=$?\nprintf '\\036\\n'\n(exit $__status)\n";
	std::map<std::string, std::string> env = {{"HOME", checkout.file("home")},
	                                          {"XDG_DATA_HOME", checkout.file("data")},
	                                          {"XDG_STATE_HOME", checkout.file("state")},
	                                          {"XDG_CONFIG_HOME", checkout.file("config")}};
	for (const char* name : {"WELLKIT_UI", "WELLKIT_INPUT", "WELLKIT_BOOT", "WELLKIT_FAULTS"})
		env[name] = kUnsetVariable;
	const RunResult run = run_process({"sh", "-c", script}, env, "", std::chrono::seconds(120));
	// The link goes first: nothing may reach the build through it.
	unlink(checkout.file("build").c_str());
	ASSERT_FALSE(run.timed_out) << run.describe();

	std::vector<std::string> outputs;
	for (size_t start = 0, end; (end = run.out.find(kSeparator, start)) != std::string::npos;
	     start = end + sizeof kSeparator - 1)
		outputs.push_back(run.out.substr(start, end - start));
	ASSERT_EQ(outputs.size(), commands.size()) << run.describe();
	for (size_t i = 0; i < commands.size(); i++)
		EXPECT_EQ(outputs[i], commands[i].expected) << "$ " << commands[i].line;
}

} // namespace
} // namespace wellkit::test
