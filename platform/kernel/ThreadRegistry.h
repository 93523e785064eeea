// The kernel kit's record of the threads it made: id, name, entry and, once
// ended, the exit value, kept until some thread waits for it. Internal to
// the stand-in; every member may be called from any thread.
#ifndef WELLKIT_THREAD_REGISTRY_H
#define WELLKIT_THREAD_REGISTRY_H

#include <OS.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wellkit {

class ThreadRegistry {
public:
	// The one registry of the process; never destroyed, so threads still
	// running at exit can use it.
	static ThreadRegistry& instance();

	thread_id spawn(thread_func function, const char* name, int32 priority, void* data);
	[[nodiscard]] status_t resume(thread_id thread);
	[[nodiscard]] status_t wait(thread_id thread, status_t* exit_value);
	thread_id find(const char* name);

	// The calling thread's id; a thread not made by spawn gets one here.
	static thread_id current();
	// True when the calling thread was made by spawn.
	static bool current_is_spawned();
	// Ends the calling spawned thread with status (unwinding its stack);
	// returns at once on any other thread.
	static void exit_current(status_t status);

	// Test seam for a process that starts and ends threads one after
	// another by the thousand (a fuzzer): from now on the host thread of a
	// thread that ends waits to run the next thread resumed instead of
	// ending, which saves making a host thread (its stack, its sanitizer
	// state) each time. A thread run on a kept host thread starts with this
	// kit's per-thread state (its id) as a new one has it; the app kit's
	// current looper is set and cleared by each looper's loop, so a
	// looper's thread ended by exit_thread inside its loop leaves it
	// behind. Host threads made before stay as they were: each ends with
	// its thread and is joined.
	void keep_host_threads();

private:
	enum class State { kSuspended, kRunning, kEnded };

	struct Record {
		thread_id id = 0;
		std::string name;
		thread_func function = nullptr;
		void* data = nullptr;
		State state = State::kSuspended;
		bool waited = false;
		status_t exit_value = B_OK;
		std::thread thread;
	};

	// A kept host thread waiting for its next thread.
	struct KeptHost {
		std::shared_ptr<Record> next;
		std::condition_variable wake;
	};

	ThreadRegistry() = default;
	[[nodiscard]] status_t start_locked(const std::shared_ptr<Record>& record);
	// Runs the thread `record` on the calling host thread; `kept` is the
	// host's entry when it is a kept one (else NULL).
	static void run(ThreadRegistry* registry, std::shared_ptr<Record> record, KeptHost* kept);
	// The body of a kept host thread: runs `record`, then every thread
	// handed to it, and never returns.
	[[noreturn]] static void run_kept(ThreadRegistry* registry, std::shared_ptr<Record> record);

	std::mutex mutex_;
	std::condition_variable ended_;
	std::map<thread_id, std::shared_ptr<Record>> threads_;
	bool keep_hosts_ = false;
	std::vector<KeptHost*> idle_hosts_;
};

} // namespace wellkit

#endif
