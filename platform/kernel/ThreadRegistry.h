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

	ThreadRegistry() = default;
	[[nodiscard]] status_t start_locked(const std::shared_ptr<Record>& record);
	static void run(ThreadRegistry* registry, std::shared_ptr<Record> record);

	std::mutex mutex_;
	std::condition_variable ended_;
	std::map<thread_id, std::shared_ptr<Record>> threads_;
};

} // namespace wellkit

#endif
