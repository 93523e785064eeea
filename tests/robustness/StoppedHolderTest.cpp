// A process stopped (SIGSTOP) while it holds the clipboard: Paste, Copy,
// Cut and the clipboard tool, started meanwhile, each say on standard error
// which process holds the clipboard, give up after the bounded wait and go
// their own way: the add-ons with their "Could not lock clipboard." lines,
// exactly, nothing removed from the file; the tool with its failure.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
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

using namespace std::string_literals;

namespace wellkit::test {
namespace {

// How often a line occurs in text.
size_t count_of(const std::string& text, const std::string& line)
{
	size_t count = 0;
	for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
		count++;
	return count;
}

TEST(StoppedHolder, EveryOtherClipboardUserSaysWhoHoldsItAndGivesUp)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dupwell", "Dropwell");
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string subject = make_subject(env, kThree);
	ASSERT_FALSE(subject.empty());
	const std::string target = env.file("files/target");
	ASSERT_TRUE(write_file(target, ""));
	const RunResult filled = env.run({CLIPBOARD_TOOL_PATH, "set", "name=Tag", "value=red"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();

	// The holder takes the lock, says so, and is stopped while holding it.
	Child holder;
	std::string error;
	ASSERT_TRUE(start_clipboard_holder(env, CLIPBOARD_TOOL_PATH, &holder, &error)) << error;
	ASSERT_FALSE(store_lock_free(env.boot()));
	ASSERT_EQ(kill(holder.pid(), SIGSTOP), 0);

	struct User {
		const char* what;
		std::vector<std::string> argv;
		const char* script;
		RunResult result;
	};
	User users[] = {
	    {"paste", host_command(env.file("files"), "Dropwell", {target}), "", {}},
	    {"copy",
	     host_command(env.file("files"), "Dupwell", {subject}),
	     "click aaa 0\nclick about 3\n",
	     {}},
	    {"cut",
	     host_command(env.file("files"), "Snipwell", {subject}),
	     "click aaa 1\nclick cut\n",
	     {}},
	    {"tool", {CLIPBOARD_TOOL_PATH, "show"}, "", {}},
	};
	// All at once, each with an input script of its own, so that the
	// bounded waits overlap.
	std::vector<std::map<std::string, std::string>> vars;
	for (const User& user : users) {
		vars.push_back(env.env());
		vars.back()["WELLKIT_INPUT"] = env.file(std::string("input-") + user.what + ".txt");
		ASSERT_TRUE(write_file(vars.back()["WELLKIT_INPUT"], user.script));
	}
	std::vector<std::thread> threads;
	for (size_t i = 0; i < std::size(users); i++) {
		threads.emplace_back(
		    [&vars, &users, i] { users[i].result = run_process(users[i].argv, vars[i]); });
	}
	for (std::thread& thread : threads)
		thread.join();
	holder.kill_now();

	const std::string waiting = "wellkit: the clipboard \"system\" is held by process " +
	                            std::to_string(holder.pid()) + "; waiting for it\n";
	const std::string gave_up =
	    "wellkit: the clipboard \"system\" was not free within 5 s; not waiting any longer\n";
	const std::string head = kPasteBanner + paste_refs(1);
	const std::string expected_out[] = {
	    head + "Could not lock clipboard.\n\n",
	    SelectionTrace("Dupwell")
	        .three()
	        .received()
	        .received()
	        .transfer()
	        .line("Could not remove previous attributes from clipboard.\n")
	        .pair("Author", "Ann")
	        .line("Could not lock clipboard.\n")
	        .unticked()
	        .unticked()
	        .closed(),
	    SelectionTrace("Snipwell")
	        .three()
	        .received()
	        .received()
	        .transfer()
	        .line("Could not remove previous attributes from clipboard.\n")
	        .unticked()
	        .pair("Comment", "hello")
	        .line("Could not lock clipboard.\n")
	        .unticked()
	        .closed(),
	    "",
	};
	const size_t locks[] = {1, 2, 2, 1};
	for (size_t i = 0; i < std::size(users); i++) {
		SCOPED_TRACE(users[i].what);
		const RunResult& result = users[i].result;
		EXPECT_FALSE(result.timed_out) << result.describe();
		// The host runs say what the wait cost them, and end with status 4.
		EXPECT_TRUE(result.exited(i == 3 ? 1 : 4)) << result.describe();
		if (i != 3) {
			const std::string report =
			    "wellkit: could not open the clipboard" +
			    (locks[i] == 1 ? std::string() : " (" + std::to_string(locks[i]) + " times)") +
			    ": it stayed locked by another program (B_TIMED_OUT)\n";
			EXPECT_EQ(
			    result.err.substr(result.err.size() - std::min(result.err.size(), report.size())),
			    report);
		}
		EXPECT_EQ(fold_dumps(result.out, DumpCode::kHidden), expected_out[i]);
		EXPECT_EQ(count_of(result.err, waiting), locks[i]) << result.err;
		EXPECT_EQ(count_of(result.err, gave_up), locks[i]) << result.err;
	}
	EXPECT_NE(users[3].result.err.find("cannot lock the clipboard"), std::string::npos);
	// Nothing left the file, nothing reached the target, and the clipboard
	// is free again once the holder is gone.
	EXPECT_EQ(read_xattrs(subject), kThree);
	EXPECT_EQ(read_xattrs(target), Xattrs{});
	EXPECT_TRUE(store_lock_free(env.boot()));
	EXPECT_EQ(read_store(env.boot()).names, std::vector<std::string>{"Tag"});
}

} // namespace
} // namespace wellkit::test
