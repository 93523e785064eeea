// Threads, time and the beep of the platform, over the host's threads and
// clocks. Every function may be called from any thread.
#ifndef _OS_H
#define _OS_H

#include <SupportDefs.h>

typedef int32 thread_id;
typedef int32 team_id;
typedef int32 port_id;
typedef int32 area_id;
typedef int32 sem_id;
typedef int64 bigtime_t;

typedef status_t (*thread_func)(void* data);

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

#define B_OS_NAME_LENGTH 32

// Makes a thread that will run function(data) once resumed. Returns its
// id (positive, unique in the process), or B_BAD_VALUE for a NULL function,
// B_NO_MEMORY when no thread can be made. The priority is recorded only.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);

// Starts a thread made by spawn_thread. B_BAD_THREAD_ID for an unknown id,
// B_BAD_THREAD_STATE when it was already started.
status_t resume_thread(thread_id thread);

// Blocks until the thread has ended, then stores its result in exitValue
// (when not NULL) and forgets the thread. A thread that was made but never
// resumed is started first. Returns B_OK; B_BAD_THREAD_ID for an unknown or
// already waited-for id; B_NOT_ALLOWED when a thread waits for itself. The
// result of an ended thread is kept until someone waits for it, so the
// call works after the thread's owner object has gone.
status_t wait_for_thread(thread_id thread, status_t* exitValue);

// Ends the calling thread with the given result, unwinding its stack (so
// destructors run; a catch (...) in the thread's own code would stop the
// unwinding). Only for threads made by spawn_thread; elsewhere it does
// nothing.
void exit_thread(status_t status);

// name NULL: the calling thread's id (any thread gets one, at first use).
// Otherwise the id of a live spawned thread with that name, or
// B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);

// Microseconds of a monotonic clock.
bigtime_t system_time();

// Sleeps for the given microseconds; B_OK, or B_BAD_VALUE when negative.
status_t snooze(bigtime_t microseconds);

// The system beep: the display's bell where a display is open, else the
// terminal bell when standard error is a terminal, else nothing.
void beep();

#endif
