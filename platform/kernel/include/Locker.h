// BLocker: a recursive lock, kept with the kernel kit because it names
// threads by their kernel ids. The thread holding it may lock it again; it is
// free once every Lock has been matched by an Unlock. Any thread may call
// every member; Unlock by a thread that does not hold the lock is ignored.
#ifndef _LOCKER_H
#define _LOCKER_H

#include <OS.h>

#include <condition_variable>
#include <mutex>

class BLocker {
public:
	BLocker();
	BLocker(const char* name);
	~BLocker();

	// Waits until the calling thread holds the lock; always true.
	bool Lock();
	void Unlock();

	// True when the calling thread holds the lock.
	bool IsLocked() const;
	// The holder's id, or -1 when the lock is free.
	thread_id LockingThread() const;
	// How many Locks the holder has not yet unlocked.
	int32 CountLocks() const;

private:
	BLocker(const BLocker&);
	BLocker& operator=(const BLocker&);

	mutable std::mutex fMutex;
	std::condition_variable fFree;
	thread_id fOwner;
	int32 fCount;
};

#endif
