// BAutolock: holds a BLocker (or anything with Lock/Unlock, such as a
// looper) for the lifetime of the object.
#ifndef _AUTOLOCK_H
#define _AUTOLOCK_H

#include <Locker.h>

class BAutolock {
public:
	BAutolock(BLocker* locker) : fLocker(locker), fLocked(locker != NULL && locker->Lock()) {}
	BAutolock(BLocker& locker) : fLocker(&locker), fLocked(locker.Lock()) {}
	~BAutolock()
	{
		if (fLocked)
			fLocker->Unlock();
	}

	bool IsLocked() const { return fLocked; }

private:
	BAutolock(const BAutolock&);
	BAutolock& operator=(const BAutolock&);

	BLocker* fLocker;
	bool fLocked;
};

#endif
