// The trace on standard output is a side channel: when it cannot be
// written (its reader went away, standard output was closed, or every
// write fails), each add-on still does all of its work through the real
// host, and the host's exit status (5) and standard error say the trace
// was cut. The same holds for every slice of a run with --jobs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "Fixture.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

const char kCutShort[] = "wellkit: writing to standard output failed, so the add-on's trace was "
                         "cut short; the add-on ran to its end\n";
const char kClosed[] = "wellkit: standard output was closed, so the add-on's trace was lost; the "
                       "add-on ran to its end\n";

// How standard output is lost: a shell line that runs "$@" (the host's
// argv) so, exits with the host's status, and the host's line on
// standard error.
struct Loss {
	const char* what;
	const char* shell;
	const char* message;
	// Whether the output is lost only when the trace is larger than what a
	// pipe and stdio's buffer hold.
	bool needs_large_trace = false;
};

const Loss kLosses[] = {
    // A FIFO opened for writing whose only reader is then closed: every
    // write fails with EPIPE, from the first one on.
    {"the reader is gone before the first write",
     "mkfifo \"$TMPDIR_FOR_FIFO/out\" && exec 4<>\"$TMPDIR_FOR_FIFO/out\" "
     "5>\"$TMPDIR_FOR_FIFO/out\" 4<&- && exec \"$@\" >&5 5>&-",
     kCutShort},
    // The reader takes one line and goes, as `| head -1` does.
    {"the reader goes after one line", "\"$@\" | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}",
     kCutShort, true},
    {"standard output is closed", "exec \"$@\" >&-", kClosed},
    {"every write fails (device full)", "exec \"$@\" >/dev/full", kCutShort},
};

RunResult run_losing_output(IsolatedEnv& env, const Loss& loss,
                            const std::vector<std::string>& host)
{
	const std::string fifo_folder = env.file("fifo");
	(void)std::remove((fifo_folder + "/out").c_str());
	EXPECT_TRUE(make_dirs(fifo_folder));
	env.set("TMPDIR_FOR_FIFO", fifo_folder);
	std::vector<std::string> argv = {"/bin/bash", "-c", loss.shell, "bash"};
	argv.insert(argv.end(), host.begin(), host.end());
	return env.run(argv);
}

// Files under folder whose bytes hold the add-ons' entry banner: a trace
// that landed in a file an add-on opened (with standard output closed,
// the first file opened would otherwise become descriptor 1).
std::vector<std::string> files_holding_a_trace(const std::string& folder)
{
	std::vector<std::string> found;
	std::error_code error;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
		if (entry.is_regular_file(error) &&
		    read_file(entry.path().string()).find("-- process_refs()") != std::string::npos)
			found.push_back(entry.path().string());
	}
	return found;
}

// Enough pairs onto enough files that the paste's trace (about 360 KiB) is
// larger than a pipe and the host's buffer for standard output (256 KiB)
// together hold: a reader that goes after one line leaves much of it
// unwritten.
TEST(LostTrace, APasteWritesEveryPairOntoEveryFile)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell", "Snipwell", "Dupwell");
	const int kPairs = 60;
	const int kFiles = 40;
	for (const std::vector<std::string>& jobs :
	     {std::vector<std::string>{}, std::vector<std::string>{"--jobs", "3"}}) {
		for (const Loss& loss : kLosses) {
			SCOPED_TRACE(std::string(loss.what) + (jobs.empty() ? "" : ", --jobs 3"));
			IsolatedEnv env;
			ASSERT_TRUE(env.ok());
			ASSERT_TRUE(make_dirs(env.file("files")));
			std::vector<std::string> record = {"set"};
			Attributes expected;
			for (int i = 0; i < kPairs; i++) {
				char name[16], value[16];
				std::snprintf(name, sizeof name, "n%03d", i);
				std::snprintf(value, sizeof value, "value-%03d", i);
				record.push_back(std::string("name=") + name);
				record.push_back(std::string("value=") + value);
				expected[name] = std::string(value) + '\0';
			}
			RunResult filled = run_clipboard_tool(env, record);
			ASSERT_TRUE(filled.exited(0)) << filled.describe();
			std::vector<std::string> files;
			for (int i = 0; i < kFiles; i++) {
				files.push_back(env.file("files/t" + std::to_string(i)));
				ASSERT_TRUE(write_file(files.back(), ""));
			}
			std::vector<std::string> host = host_command(env.file("files"), "Dropwell", files);
			host.insert(host.begin() + 1, jobs.begin(), jobs.end());

			RunResult r = run_losing_output(env, loss, host);
			EXPECT_TRUE(r.exited(5)) << r.describe();
			EXPECT_EQ(r.err, loss.message);
			for (const std::string& file : files)
				EXPECT_EQ(attributes_of(file), expected) << file;
			EXPECT_EQ(files_holding_a_trace(env.root()), std::vector<std::string>{});
		}
	}
}

// The Cut and the Copy finish their transfer: every ticked pair is on the
// clipboard, and the Cut has removed it from the file.
TEST(LostTrace, ACutOrACopyTransfersEveryTickedPair)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell", "Snipwell", "Dupwell");
	for (const char* addon : {"Snipwell", "Dupwell"}) {
		for (const Loss& loss : kLosses) {
			if (loss.needs_large_trace)
				continue;
			SCOPED_TRACE(std::string(addon) + ", " + loss.what);
			IsolatedEnv env(std::string("press Invert Selection\npress ") +
			                (addon == std::string("Snipwell") ? "Cut" : "Copy") + "\n");
			ASSERT_TRUE(env.ok());
			const std::string subject = make_subject(env, kThree);
			ASSERT_FALSE(subject.empty());

			RunResult r =
			    run_losing_output(env, loss, host_command(env.file("files"), addon, {subject}));
			EXPECT_TRUE(r.exited(5)) << r.describe();
			EXPECT_EQ(r.err, loss.message);
			EXPECT_EQ(files_holding_a_trace(env.root()), std::vector<std::string>{});
			const Attributes left = attributes_of(subject);
			if (addon == std::string("Snipwell"))
				EXPECT_TRUE(left.empty());
			else
				EXPECT_EQ(left.size(), kThree.size());
			RunResult shown = run_clipboard_tool(env, {"show"});
			ASSERT_TRUE(shown.exited(0)) << shown.describe();
			EXPECT_EQ(shown.out,
			          shown_record({"Author", "Comment", "Title"}, {"Ann", "hello", "Notes"}));
		}
	}
}

} // namespace
} // namespace wellkit::test
