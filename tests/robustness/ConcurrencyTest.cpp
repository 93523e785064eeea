// Concurrency: several processes cutting, copying and pasting through one
// clipboard at once, for a bounded time, some of them killed with SIGKILL
// midway, beside lock probes that check the record while holding the lock
// and, when they commit, mutual exclusion. Every process must end within a bound (else it
// is killed and the test fails: a deadlock), every record the probes see
// and the last one have their two fields in step and only whole pairs, and
// no dead process keeps the lock.
//
// WELLKIT_STRESS_SECONDS sets how long new processes are started (default
// 4).
#include <gtest/gtest.h>

#include <poll.h>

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

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace wellkit::test {
namespace {

using Clock = std::chrono::steady_clock;

// One process may take this long, under a sanitizer on a loaded machine,
// before it counts as stuck.
constexpr auto kProcessLimit = 90s;
constexpr int kSlots = 6;
constexpr int kProbes = 2;
constexpr int kAttributesEach = 5;

enum class Role { Cut, Copy, Paste };

const char* role_name(Role role)
{
	switch (role) {
		case Role::Cut: return "Snipwell";
		case Role::Copy: return "Dupwell";
		case Role::Paste: return "Dropwell";
	}
	return "";
}

std::string value_of(const std::string& name)
{
	return "value of " + name;
}

struct Slot {
	std::string subject;
	std::vector<std::string> targets;
	std::string output;
	Child child;
	Role role = Role::Copy;
	Clock::time_point kill_at = Clock::time_point::max();
	bool killed = false;
	int runs = 0;
};

TEST(Concurrency, CutCopyAndPasteProcessesShareTheClipboardSafely)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dupwell", "Dropwell");
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	ASSERT_TRUE(make_dirs(env.file("files")));
	ASSERT_TRUE(write_file(env.file("cut.txt"), "click tick\nclick cut\n"));
	ASSERT_TRUE(write_file(env.file("copy.txt"), "click tick\nclick about 3\n"));

	std::vector<Slot> slots(kSlots);
	std::vector<Attributes> originals(kSlots);
	for (int s = 0; s < kSlots; s++) {
		Slot& slot = slots[size_t(s)];
		slot.subject = env.file("files/subject-" + std::to_string(s));
		ASSERT_TRUE(write_file(slot.subject, "data"));
		for (int i = 0; i < kAttributesEach; i++) {
			const std::string name = "s" + std::to_string(s) + "-a" + std::to_string(i);
			originals[size_t(s)][name] = value_of(name) + '\0';
		}
		ASSERT_TRUE(set_attributes(slot.subject, originals[size_t(s)]));
		for (int t = 0; t < 2; t++) {
			slot.targets.push_back(
			    env.file("files/target-" + std::to_string(s) + "-" + std::to_string(t)));
			ASSERT_TRUE(write_file(slot.targets.back(), "data"));
			ASSERT_TRUE(set_attributes(slot.targets.back(), {{"Keep", "kept\0"s}}));
		}
		slot.output = env.file("output-" + std::to_string(s) + ".txt");
	}

	const long seconds = env_count("WELLKIT_STRESS_SECONDS", 4);
	const Clock::time_point start = Clock::now();
	const Clock::time_point stop_starting = start + std::chrono::seconds(seconds);

	std::vector<Child> probes(kProbes);
	for (int p = 0; p < kProbes; p++) {
		std::string error;
		ASSERT_TRUE(probes[size_t(p)].start(
		    {LOCK_PROBE_PATH, env.file("probe.marker"), std::to_string(seconds * 1000)}, env.env(),
		    env.file("probe-" + std::to_string(p)), &error))
		    << error;
	}

	std::mt19937 random(robustness_seed());
	std::uniform_int_distribution<int> pick_role(0, 2);
	std::uniform_int_distribution<int> one_in_five(0, 4);
	std::uniform_int_distribution<int> kill_ms(2, 40);
	int started = 0;
	int killed = 0;
	auto start_next = [&](Slot& slot, int index) {
		// A cut subject that was emptied gets its attributes back first.
		if (attributes_of(slot.subject).empty()) {
			ASSERT_TRUE(set_attributes(slot.subject, originals[size_t(index)]));
		}
		slot.role = Role(pick_role(random));
		std::map<std::string, std::string> vars = env.env();
		std::vector<std::string> selection = {slot.subject};
		if (slot.role == Role::Paste)
			selection = slot.targets;
		vars["WELLKIT_INPUT"] = env.file(slot.role == Role::Cut ? "cut.txt" : "copy.txt");
		std::string error;
		ASSERT_TRUE(
		    slot.child.start(host_command(env.file("files"), role_name(slot.role), selection), vars,
		                     slot.output, &error))
		    << error;
		slot.killed = false;
		slot.kill_at = one_in_five(random) == 0
		                   ? slot.child.started() + std::chrono::milliseconds(kill_ms(random))
		                   : Clock::time_point::max();
		slot.runs++;
		started++;
	};
	for (int s = 0; s < kSlots; s++)
		ASSERT_NO_FATAL_FAILURE(start_next(slots[size_t(s)], s));

	for (;;) {
		std::vector<pollfd> watched;
		Clock::time_point wake = Clock::now() + 1s;
		for (const Slot& slot : slots) {
			if (!slot.child.running())
				continue;
			watched.push_back({slot.child.pidfd(), POLLIN, 0});
			wake = std::min({wake, slot.kill_at, slot.child.started() + kProcessLimit});
		}
		if (watched.empty())
			break;
		const auto wait =
		    std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
		(void)poll(watched.data(), watched.size(), int(std::max<long long>(wait.count(), 0)) + 1);

		for (int s = 0; s < kSlots; s++) {
			Slot& slot = slots[size_t(s)];
			if (!slot.child.running())
				continue;
			const Clock::time_point now = Clock::now();
			if (now >= slot.child.started() + kProcessLimit) {
				slot.child.kill_now();
				ADD_FAILURE() << role_name(slot.role) << " in slot " << s << " did not end within "
				              << kProcessLimit.count() << " s:\n"
				              << read_file(slot.output);
				continue;
			}
			if (now >= slot.kill_at) {
				slot.child.kill_now();
				slot.killed = true;
				killed++;
			} else if (!slot.child.wait_for(0ns)) {
				continue;
			}
			if (!slot.killed) {
				EXPECT_TRUE(slot.child.exited(0)) << role_name(slot.role) << " in slot " << s
				                                  << ": " << slot.child.describe() << "\n"
				                                  << read_file(slot.output);
			}
			if (now < stop_starting) {
				ASSERT_NO_FATAL_FAILURE(start_next(slot, s));
			}
		}
	}

	for (int p = 0; p < kProbes; p++) {
		Child& probe = probes[size_t(p)];
		const bool ended = probe.wait_for(kProcessLimit);
		if (!ended)
			probe.kill_now();
		EXPECT_TRUE(ended && probe.exited(0)) << "probe " << p << ": " << probe.describe() << "\n"
		                                      << read_file(env.file("probe-" + std::to_string(p)));
	}

	// The lock was not left held: a last probe takes it at once.
	Child last;
	std::string error;
	ASSERT_TRUE(last.start({LOCK_PROBE_PATH, env.file("probe.marker"), "0"}, env.env(),
	                       env.file("probe-last"), &error))
	    << error;
	EXPECT_TRUE(last.wait_for(kProcessLimit) && last.exited(0))
	    << last.describe() << "\n"
	    << read_file(env.file("probe-last"));
	EXPECT_TRUE(store_lock_free(env.boot()));

	const StoreState store = read_store(env.boot());
	ASSERT_TRUE(store.whole);
	ASSERT_EQ(store.names.size(), store.values.size());
	for (const auto& [name, value] : store.pairs())
		EXPECT_EQ(value, value_of(name));
	for (int s = 0; s < kSlots; s++) {
		const Slot& slot = slots[size_t(s)];
		for (const auto& [name, bytes] : attributes_of(slot.subject))
			EXPECT_EQ(bytes, originals[size_t(s)].at(name)) << slot.subject;
		for (const std::string& target : slot.targets) {
			for (const auto& [name, bytes] : attributes_of(target)) {
				EXPECT_EQ(bytes, name == "Keep" ? "kept\0"s : value_of(name) + '\0')
				    << target << " " << name;
			}
		}
	}
	std::printf("%d add-on processes in %d slots over %ld s beside %d probes, %d killed midway\n",
	            started, kSlots, seconds, kProbes, killed);
	for (int p = 0; p < kProbes; p++)
		std::printf("probe %d: %s", p, read_file(env.file("probe-" + std::to_string(p))).c_str());
}

} // namespace
} // namespace wellkit::test
