// The thread and time calls of the kernel kit.
#include <OS.h>

#include "ThreadRegistry.h"

#include <cerrno>
#include <ctime>

using wellkit::ThreadRegistry;

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	return ThreadRegistry::instance().spawn(function, name, priority, data);
}

status_t resume_thread(thread_id thread)
{
	return ThreadRegistry::instance().resume(thread);
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	return ThreadRegistry::instance().wait(thread, exitValue);
}

// On a spawned thread this throws an exception that ThreadRegistry::run catches, so the call does
// not return there.
void exit_thread(status_t status)
{
	ThreadRegistry::exit_current(status);
}

thread_id find_thread(const char* name)
{
	return ThreadRegistry::instance().find(name);
}

bigtime_t system_time()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Widening the seconds first keeps the product in 64 bits; 2 s and 3500 ns give 2000003, the
	// odd nanoseconds dropped.
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds < 0)
		return B_BAD_VALUE;
	struct timespec left;
	// nanosleep takes less than a whole second in tv_nsec, hence the split: 2500000 becomes 2 s
	// and 500000000 ns.
	left.tv_sec = static_cast<time_t>(microseconds / 1000000);
	left.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
	// A signal cuts the sleep short; sleep on for the rest.
	while (nanosleep(&left, &left) != 0 && errno == EINTR) {
	}
	return B_OK;
}
