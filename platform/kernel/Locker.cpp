// BLocker: a mutex guarding the owner and the count, and a condition that
// wakes waiters when the lock becomes free.
#include <Locker.h>

BLocker::BLocker() : fOwner(-1), fCount(0) {}

BLocker::BLocker(const char*) : fOwner(-1), fCount(0) {}

BLocker::~BLocker() {}

bool BLocker::Lock()
{
	thread_id self = find_thread(NULL);
	std::unique_lock<std::mutex> guard(fMutex);
	if (fOwner == self) {
		fCount++;
		return true;
	}
	fFree.wait(guard, [this] { return fOwner < 0; });
	fOwner = self;
	fCount = 1;
	return true;
}

void BLocker::Unlock()
{
	thread_id self = find_thread(NULL);
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != self)
		return;
	if (--fCount == 0) {
		fOwner = -1;
		fFree.notify_one();
	}
}

bool BLocker::IsLocked() const
{
	thread_id self = find_thread(NULL);
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner == self;
}

thread_id BLocker::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner;
}

int32 BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}
