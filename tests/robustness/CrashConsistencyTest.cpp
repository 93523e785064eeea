// Crash consistency: the Cut add-on killed with SIGKILL at seeded random
// moments spread over its transfer, and the Paste add-on killed while it
// writes. After every kill each ticked attribute is still on the file or in
// the committed record (or both), the store is whole with its two fields in
// step, the lock is free, and every pasted value is whole; and `wellkit
// undo` after a killed Paste brings every file back to what it held.
//
// Kills are spread over the span in which a few whole runs, watched with
// inotify, changed the store or the targets. WELLKIT_CRASH_RUNS sets the
// number of kills of each test (default 300 for Cut, 200 for each Paste test;
// 150 and 100 under TSan).
#include <gtest/gtest.h>

#include <Message.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "Fixture.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "Store.h"
#include "TempDir.h"
#include "Xattr.h"

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace wellkit::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 24;
// The one row the script leaves unticked.
constexpr int kUntickedRow = 5;
constexpr auto kRunLimit = 120s;
// Kills a test makes by default. A whole run under TSan takes over a second, so
// that build makes fewer to stay within a CI budget.
#if defined(__SANITIZE_THREAD__)
constexpr long kCutRuns = 150;
constexpr long kPasteRuns = 100;
#else
constexpr long kCutRuns = 300;
constexpr long kPasteRuns = 200;
#endif

std::string row_name(int row)
{
	char name[32];
	std::snprintf(name, sizeof name, "attr-%02d", row);
	return name;
}

// Values of different lengths, so that stores and attributes differ in size.
std::string row_value(int row)
{
	return "value " + std::to_string(row) + " " + std::string(size_t(row * 7 % 61), 'a' + row % 26);
}

Attributes subject_attributes()
{
	Attributes attributes;
	for (int row = 0; row < kRows; row++)
		attributes[row_name(row)] = row_value(row) + '\0';
	return attributes;
}

// The record before the transfer: an earlier pair and another program's
// field, flattened as a commit would leave them.
std::string seed_store()
{
	BMessage seed;
	seed.AddString("Korvendal-Wellkit-name", "Earlier");
	seed.AddString("Korvendal-Wellkit-value", "stale");
	seed.AddString("text/plain", "another program's text");
	std::string flat(size_t(seed.FlattenedSize()), '\0');
	if (seed.Flatten(&flat[0], ssize_t(flat.size())) != B_OK)
		return "";
	return flat;
}

[[nodiscard]] bool place_store(const std::string& boot, const std::string& bytes)
{
	const std::string folder = store_folder(boot);
	return make_dirs(folder) && write_file(folder + "/.seed", bytes) &&
	       rename((folder + "/.seed").c_str(), (folder + "/system").c_str()) == 0;
}

// When, from its start, a run first and last changed what it changes.
struct Span {
	Clock::duration first = Clock::duration::max();
	Clock::duration last = Clock::duration::min();
};

// The span over which kills are spread: from the median first change to
// the median last one of the measured runs (a run slowed by a busy machine
// does not stretch it), with a tenth more on each side.
std::pair<Clock::duration, Clock::duration> spread_over(std::vector<Span> spans)
{
	const size_t middle = spans.size() / 2;
	std::nth_element(spans.begin(), spans.begin() + long(middle), spans.end(),
	                 [](const Span& a, const Span& b) { return a.first < b.first; });
	const Clock::duration first = spans[middle].first;
	std::nth_element(spans.begin(), spans.begin() + long(middle), spans.end(),
	                 [](const Span& a, const Span& b) { return a.last < b.last; });
	const Clock::duration last = std::max(spans[middle].last, first);
	const Clock::duration margin = (last - first) / 10 + std::chrono::milliseconds(1);
	return {std::max(first - margin, Clock::duration::zero()), last + margin};
}

double ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

// The moments after a run's start to kill it at, drawn evenly from a span
// by a random source of the run's seed plus `stream`, one stream a test.
class KillMoments {
public:
	KillMoments(const std::pair<Clock::duration, Clock::duration>& span, uint32_t stream)
	    : random_(robustness_seed() + stream), spread_(span.first.count(), span.second.count())
	{
	}

	Clock::duration next() { return Clock::duration{spread_(random_)}; }

private:
	std::mt19937 random_;
	std::uniform_int_distribution<Clock::rep> spread_;
};

class CrashConsistency : public testing::Test {
protected:
	void SetUp() override
	{
		WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dropwell");
		ASSERT_TRUE(env_.ok());
		ASSERT_TRUE(make_dirs(env_.file("files")));
	}

	// One run of the host, killed after `delay` unless it ends first.
	// Returns true when it was killed; fails the test when a run that was
	// not killed did not exit with 0.
	bool run_once(const std::vector<std::string>& argv, Clock::duration delay)
	{
		Child child;
		std::string error;
		if (!child.start(argv, env_.env(), "", &error)) {
			ADD_FAILURE() << error;
			return false;
		}
		bool ended = child.wait_for(delay);
		if (!ended) {
			child.kill_now();
			return true;
		}
		EXPECT_TRUE(child.exited(0)) << child.describe();
		return false;
	}

	// One whole run, with the moments when inotify saw `mask` events on
	// `folder` (for the entry `name` only, when it is not empty).
	Span measure_run(const std::vector<std::string>& argv, const std::string& folder, uint32_t mask,
	                 const std::string& name)
	{
		Span span;
		const int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
		if (watcher < 0 || inotify_add_watch(watcher, folder.c_str(), mask) < 0) {
			ADD_FAILURE() << "inotify on " << folder << ": " << std::strerror(errno);
			if (watcher >= 0)
				close(watcher);
			return span;
		}
		Child child;
		std::string error;
		if (!child.start(argv, env_.env(), "", &error)) {
			ADD_FAILURE() << error;
			close(watcher);
			return span;
		}
		auto drain = [&] {
			alignas(inotify_event) char buffer[64 * 1024];
			ssize_t got;
			while ((got = read(watcher, buffer, sizeof buffer)) > 0) {
				const Clock::duration at = Clock::now() - child.started();
				for (ssize_t offset = 0; offset < got;) {
					const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
					if (name.empty() || (event->len > 0 && name == event->name)) {
						span.first = std::min(span.first, at);
						span.last = std::max(span.last, at);
					}
					offset += ssize_t(sizeof(inotify_event) + event->len);
				}
			}
		};
		for (;;) {
			pollfd watched[2] = {{watcher, POLLIN, 0}, {child.pidfd(), POLLIN, 0}};
			(void)poll(watched, 2, 1000);
			drain();
			if ((watched[1].revents & POLLIN) != 0 || Clock::now() - child.started() > kRunLimit)
				break;
		}
		const bool ended = child.wait_for(kRunLimit);
		drain();
		close(watcher);
		EXPECT_TRUE(ended && child.exited(0)) << child.describe();
		EXPECT_LE(span.first, span.last) << "the run changed nothing in " << folder;
		return span;
	}

	// The paste the kill tests make: 24 pairs onto six files that hold
	// two attributes of their own, one of them a pair's name.
	struct PasteSetup {
		std::vector<std::string> targets;
		Attributes own;
		std::string flat;
		std::vector<std::string> argv;
	};
	static constexpr int kTargets = 6;

	PasteSetup prepare_paste()
	{
		PasteSetup paste;
		for (int i = 0; i < kTargets; i++) {
			paste.targets.push_back(env_.file("files/target-" + std::to_string(i)));
			EXPECT_TRUE(write_file(paste.targets.back(), "data"));
		}
		// A value to replace, and one the paste writes again as it is.
		paste.own = {
		    {"Keep", "kept\0"s}, {row_name(3), "old\0"s}, {row_name(7), row_value(7) + '\0'}};
		BMessage record;
		for (int row = 0; row < kRows; row++) {
			record.AddString("Korvendal-Wellkit-name", row_name(row).c_str());
			record.AddString("Korvendal-Wellkit-value", row_value(row).c_str());
		}
		paste.flat.assign(size_t(record.FlattenedSize()), '\0');
		EXPECT_EQ(record.Flatten(&paste.flat[0], ssize_t(paste.flat.size())), B_OK);
		EXPECT_TRUE(place_store(env_.boot(), paste.flat));
		paste.argv = host_command(env_.file("files"), "Dropwell", paste.targets);
		return paste;
	}

	void reset_targets(const PasteSetup& paste)
	{
		for (const std::string& target : paste.targets) {
			clear_attributes(target);
			ASSERT_TRUE(set_attributes(target, paste.own));
		}
	}

	// The span the paste runs over, from the first attribute written to
	// the last, measured in five whole runs.
	std::pair<Clock::duration, Clock::duration> measure_paste(const PasteSetup& paste)
	{
		std::vector<Span> spans;
		for (int i = 0; i < 5; i++) {
			reset_targets(paste);
			spans.push_back(measure_run(paste.argv, env_.file("files"), IN_ATTRIB, ""));
		}
		const auto span = spread_over(spans);
		std::printf("paste measured in 5 runs: kills spread over %.1f..%.1f ms after the start\n",
		            ms(span.first), ms(span.second));
		return span;
	}

	IsolatedEnv env_{"click tick\nclick aaa " + std::to_string(kUntickedRow) + "\nclick cut\n"};
};

TEST_F(CrashConsistency, KilledCutKeepsEveryTickedAttributeOnTheFileOrTheClipboard)
{
	const std::string subject = env_.file("files/subject");
	ASSERT_TRUE(write_file(subject, "data"));
	const Attributes original = subject_attributes();
	const std::string seed = seed_store();
	ASSERT_FALSE(seed.empty());
	std::vector<std::string> ticked;
	for (int row = 0; row < kRows; row++) {
		if (row != kUntickedRow)
			ticked.push_back(row_name(row));
	}
	const std::vector<std::string> argv = host_command(env_.file("files"), "Snipwell", {subject});
	auto reset = [&] {
		clear_attributes(subject);
		ASSERT_TRUE(set_attributes(subject, original));
		ASSERT_TRUE(place_store(env_.boot(), seed));
	};

	// The transfer runs from the emptying commit to the last pair's: each
	// commit renames a new store into place.
	std::vector<Span> spans;
	for (int i = 0; i < 5; i++) {
		ASSERT_NO_FATAL_FAILURE(reset());
		spans.push_back(measure_run(argv, store_folder(env_.boot()), IN_MOVED_TO, "system"));
		ASSERT_EQ(read_store(env_.boot()).names, ticked) << "a whole cut moves every ticked row";
	}
	const auto [from, to] = spread_over(spans);
	std::printf("transfer measured in 5 runs: kills spread over %.1f..%.1f ms after the start\n",
	            ms(from), ms(to));

	KillMoments moments({from, to}, 0);
	const long runs = env_count("WELLKIT_CRASH_RUNS", kCutRuns);
	int kills = 0;
	int before = 0;
	int midway = 0;
	int done = 0;
	// A machine whose speed drifts can move every kill of the planned runs
	// out of the transfer; up to twice as many more runs are made then, so
	// that the check below is about the cut, not about the machine.
	long run = 0;
	for (; run < runs || (midway == 0 && run < 3 * runs); run++) {
		ASSERT_NO_FATAL_FAILURE(reset());
		const Clock::duration delay = moments.next();
		const bool killed = run_once(argv, delay);
		kills += killed ? 1 : 0;
		SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(ms(delay)) +
		             " ms");

		const StoreState store = read_store(env_.boot());
		ASSERT_TRUE(store.whole) << "the store is damaged";
		ASSERT_EQ(store.names.size(), store.values.size()) << "the record's fields are not in step";
		ASSERT_TRUE(store_lock_free(env_.boot())) << "a dead process still holds the lock";

		const Attributes now = attributes_of(subject);
		ASSERT_EQ(now.at(row_name(kUntickedRow)), original.at(row_name(kUntickedRow)));
		for (const auto& [name, bytes] : now)
			ASSERT_EQ(bytes, original.at(name)) << name << " changed on the file";

		size_t committed = 0;
		if (store.bytes == seed) {
			before++;
		} else {
			// After the emptying step the record is the first k ticked rows
			// in row order, and nothing else.
			ASSERT_EQ(store.other_fields, 0);
			committed = store.names.size();
			ASSERT_LE(committed, ticked.size());
			for (size_t i = 0; i < committed; i++) {
				ASSERT_EQ(store.names[i], ticked[i]);
				ASSERT_EQ(store.values[i], as_text(original.at(ticked[i])));
			}
			if (committed == ticked.size() && now.size() == 1)
				done++;
			else
				midway++;
		}
		// Removal follows the commit under the same lock: rows before the
		// last committed one are gone, rows after it are all still there.
		for (size_t i = 0; i < ticked.size(); i++) {
			const bool on_file = now.count(ticked[i]) == 1;
			if (i + 1 < committed) {
				ASSERT_FALSE(on_file) << ticked[i] << " committed and not removed";
			}
			if (i >= committed) {
				ASSERT_TRUE(on_file) << ticked[i] << " lost: neither on the file nor committed";
			}
		}
	}
	std::printf("%ld cut runs: %d killed; %d before the emptying commit, %d midway, %d after "
	            "the last pair\n",
	            run, kills, before, midway, done);
	EXPECT_GT(midway, 0) << "no kill landed inside the transfer";
}

TEST_F(CrashConsistency, KilledPasteLeavesOnlyWholeValues)
{
	const PasteSetup paste = prepare_paste();
	const std::vector<std::string>& targets = paste.targets;
	const std::string& flat = paste.flat;
	const std::vector<std::string>& argv = paste.argv;
	auto reset = [&] { ASSERT_NO_FATAL_FAILURE(reset_targets(paste)); };
	KillMoments moments(measure_paste(paste), 1);
	const long runs = env_count("WELLKIT_CRASH_RUNS", kPasteRuns);
	int kills = 0;
	int partial = 0;
	for (long run = 0; run < runs; run++) {
		ASSERT_NO_FATAL_FAILURE(reset());
		const Clock::duration delay = moments.next();
		kills += run_once(argv, delay) ? 1 : 0;
		SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(ms(delay)) +
		             " ms");
		int complete = 0;
		for (const std::string& target : targets) {
			const Attributes now = attributes_of(target);
			ASSERT_EQ(now.at("Keep"), "kept\0"s);
			for (const auto& [name, bytes] : now) {
				if (name == "Keep")
					continue;
				const bool pasted = name.compare(0, 5, "attr-") == 0 &&
				                    bytes == row_value(std::stoi(name.substr(5))) + '\0';
				const bool old = name == row_name(3) && bytes == "old\0"s;
				ASSERT_TRUE(pasted || old) << name << " holds a torn value on " << target;
			}
			complete += now.size() == size_t(kRows) + 1 && now.at(row_name(3)) != "old\0"s;
		}
		if (complete > 0 && complete < kTargets)
			partial++;
		ASSERT_EQ(read_store(env_.boot()).bytes, flat) << "the paste changed the clipboard";
		ASSERT_TRUE(store_lock_free(env_.boot()));
	}
	std::printf("%ld paste runs: %d killed, %d between the first and the last target\n", runs,
	            kills, partial);
}

// After a Paste killed at any moment, `wellkit undo` brings every target
// back to exactly what it held before that Paste: the journal holds a
// record of every change that was made. A Paste killed before its first
// change leaves nothing to undo, and its targets as they were.
TEST_F(CrashConsistency, KilledPasteIsUndoneToWhatTheFilesHeldBefore)
{
	const PasteSetup paste = prepare_paste();
	KillMoments moments(measure_paste(paste), 2);
	const long runs = env_count("WELLKIT_CRASH_RUNS", kPasteRuns);
	int kills = 0;
	int undone_midway = 0;
	int before_any_change = 0;
	for (long run = 0; run < runs; run++) {
		ASSERT_NO_FATAL_FAILURE(reset_targets(paste));
		const Clock::duration delay = moments.next();
		const bool killed = run_once(paste.argv, delay);
		kills += killed ? 1 : 0;
		SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(ms(delay)) +
		             " ms");
		bool changed = false;
		bool complete = true;
		for (const std::string& target : paste.targets) {
			const Attributes now = attributes_of(target);
			changed = changed || now != paste.own;
			complete = complete && now.size() == size_t(kRows) + 1;
		}
		const RunResult undone = env_.run({host_path(), "undo"});
		if (!changed && undone.exited(1)) {
			ASSERT_EQ(undone.err, "wellkit: nothing to undo\n");
			before_any_change++;
		} else {
			ASSERT_TRUE(undone.exited(0)) << undone.describe();
			undone_midway += killed && changed && !complete ? 1 : 0;
		}
		for (const std::string& target : paste.targets)
			ASSERT_EQ(attributes_of(target), paste.own) << target << " after the undo";
	}
	std::printf("%ld paste runs: %d killed, %d undone after a kill midway, %d killed before any "
	            "change\n",
	            runs, kills, undone_midway, before_any_change);
	EXPECT_GT(undone_midway, 0) << "no kill landed inside the paste";
}

} // namespace
} // namespace wellkit::test
