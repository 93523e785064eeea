#include <OS.h>

#include <gtest/gtest.h>

#include "ThreadRegistry.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

status_t return_data(void* data)
{
	return static_cast<status_t>(reinterpret_cast<intptr_t>(data));
}

status_t record_own_id(void* data)
{
	*static_cast<thread_id*>(data) = find_thread(NULL);
	return B_OK;
}

status_t exit_early(void*)
{
	exit_thread(42);
	return B_ERROR;
}

status_t wait_for_self(void*)
{
	return wait_for_thread(find_thread(NULL), NULL);
}

// A gate the test opens to let a thread finish.
struct Gate {
	std::mutex mutex;
	std::condition_variable changed;
	bool open = false;
	bool entered = false;
};

status_t pass_gate(void* data)
{
	Gate* gate = static_cast<Gate*>(data);
	std::unique_lock<std::mutex> lock(gate->mutex);
	gate->entered = true;
	gate->changed.notify_all();
	gate->changed.wait(lock, [gate] { return gate->open; });
	return 7;
}

// Which thread ran, and on which host thread.
struct Seen {
	thread_id id = 0;
	std::thread::id host;
};

status_t note_where(void* data)
{
	Seen* seen = static_cast<Seen*>(data);
	seen->id = find_thread(NULL);
	seen->host = std::this_thread::get_id();
	return 5;
}

// Spawns and runs `function` with `data` and waits for it; its exit value.
status_t run_to_end(thread_func function, void* data)
{
	const thread_id thread = spawn_thread(function, "run", B_NORMAL_PRIORITY, data);
	status_t exitValue = B_ERROR;
	if (resume_thread(thread) != B_OK || wait_for_thread(thread, &exitValue) != B_OK)
		return B_ERROR;
	return exitValue;
}

} // namespace

TEST(ThreadTest, SpawnResumeWaitGivesTheExitValue)
{
	thread_id thread = spawn_thread(return_data, "worker", B_NORMAL_PRIORITY,
	                                reinterpret_cast<void*>(intptr_t{1234}));
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);
	status_t exitValue = B_ERROR;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	EXPECT_EQ(exitValue, 1234);

	// Once collected, the id is unknown: a second wait fails at once.
	EXPECT_EQ(wait_for_thread(thread, &exitValue), B_BAD_THREAD_ID);
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(987654, NULL), B_BAD_THREAD_ID);
	EXPECT_EQ(spawn_thread(NULL, "none", B_NORMAL_PRIORITY, NULL), B_BAD_VALUE);
}

TEST(ThreadTest, WaitingOnAnEndedThreadReturnsItsValue)
{
	thread_id thread = spawn_thread(exit_early, "early", B_DISPLAY_PRIORITY, NULL);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	// find_thread stops naming a thread once it has ended; its result is
	// kept for the wait below.
	while (find_thread("early") == thread)
		std::this_thread::yield();
	status_t exitValue = B_OK;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	EXPECT_EQ(exitValue, 42);
}

TEST(ThreadTest, WaitBlocksUntilTheEndAndStartsASuspendedThread)
{
	Gate gate;
	thread_id thread = spawn_thread(pass_gate, "gated", B_NORMAL_PRIORITY, &gate);
	ASSERT_GT(thread, 0);
	std::atomic<bool> returned{false};
	status_t exitValue = B_ERROR;
	// wait_for_thread on a thread never resumed starts it.
	std::thread waiter([&] {
		EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
		returned = true;
	});
	{
		std::unique_lock<std::mutex> lock(gate.mutex);
		gate.changed.wait(lock, [&] { return gate.entered; });
		EXPECT_FALSE(returned.load());
		gate.open = true;
		gate.changed.notify_all();
	}
	waiter.join();
	EXPECT_TRUE(returned.load());
	EXPECT_EQ(exitValue, 7);
}

TEST(ThreadTest, FindThreadGivesEachThreadItsOwnId)
{
	thread_id mine = find_thread(NULL);
	EXPECT_GT(mine, 0);
	EXPECT_EQ(find_thread(NULL), mine);

	thread_id seenInside = 0;
	thread_id spawned = spawn_thread(record_own_id, "reporter", B_NORMAL_PRIORITY, &seenInside);
	ASSERT_EQ(find_thread("reporter"), spawned);
	ASSERT_EQ(wait_for_thread(spawned, NULL), B_OK);
	EXPECT_EQ(seenInside, spawned);
	EXPECT_EQ(find_thread("reporter"), B_NAME_NOT_FOUND);

	thread_id foreign = 0;
	std::thread plain([&] { foreign = find_thread(NULL); });
	plain.join();
	EXPECT_GT(foreign, 0);
	EXPECT_NE(foreign, mine);
	EXPECT_NE(foreign, spawned);
}

TEST(ThreadTest, AThreadWaitingForItselfFailsInsteadOfHanging)
{
	thread_id thread = spawn_thread(wait_for_self, "selfish", B_NORMAL_PRIORITY, NULL);
	status_t exitValue = B_OK;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	EXPECT_EQ(exitValue, B_NOT_ALLOWED);
	EXPECT_EQ(wait_for_thread(find_thread(NULL), NULL), B_NOT_ALLOWED);
}

TEST(ThreadTest, ClockIsMonotonicAndSnoozeSleeps)
{
	bigtime_t before = system_time();
	EXPECT_EQ(snooze(2000), B_OK);
	EXPECT_GE(system_time() - before, 2000);
	EXPECT_EQ(snooze(-1), B_BAD_VALUE);
}

// Kept host threads (a fuzzer's seam) run one thread after another on one
// host thread, each still a thread of its own: its own id, its own exit
// value, an exit_thread that ends it alone. A thread started while the kept
// host is busy gets a host of its own.
TEST(ThreadTest, KeptHostThreadsRunEachThreadAsANewOne)
{
	wellkit::ThreadRegistry::instance().keep_host_threads();
	Seen first;
	ASSERT_EQ(run_to_end(note_where, &first), 5);
	EXPECT_EQ(run_to_end(exit_early, NULL), 42);
	Seen second;
	ASSERT_EQ(run_to_end(note_where, &second), 5);
	EXPECT_EQ(second.host, first.host);
	EXPECT_NE(second.id, first.id);
	EXPECT_NE(second.id, find_thread(NULL));

	Gate gate;
	const thread_id gated = spawn_thread(pass_gate, "gated", B_NORMAL_PRIORITY, &gate);
	ASSERT_EQ(resume_thread(gated), B_OK);
	{
		std::unique_lock<std::mutex> lock(gate.mutex);
		gate.changed.wait(lock, [&] { return gate.entered; });
	}
	Seen beside;
	ASSERT_EQ(run_to_end(note_where, &beside), 5);
	EXPECT_NE(beside.host, first.host);
	{
		std::lock_guard<std::mutex> lock(gate.mutex);
		gate.open = true;
		gate.changed.notify_all();
	}
	status_t exitValue = B_ERROR;
	ASSERT_EQ(wait_for_thread(gated, &exitValue), B_OK);
	EXPECT_EQ(exitValue, 7);
}
