// BClipboard: a named clipboard shared by every process of the user. Its
// contents are one BMessage kept in a store file on the boot volume; a
// commit publishes the data message there, a lock presents the latest
// committed contents.
//
// Threads: every member may be called from any thread. Lock waits while a
// thread of this or any other process holds the clipboard and is recursive
// for the holding thread; Data, Clear, Commit and Revert act only for the
// thread that holds the lock. The data message may be read and changed only
// by that thread, until its last Unlock.
//
// Across processes, a holder that only reads does not keep others out:
// when nothing was committed anywhere since this clipboard last looked, it
// already holds the latest contents, and the other processes' lock is
// taken only at its first Commit (see Commit).
#ifndef _CLIPBOARD_H
#define _CLIPBOARD_H

#include <Message.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace wellkit {
class ClipboardStore;
}

class BClipboard {
public:
	// name: the clipboard's name ("system" for be_clipboard). It names the
	// store file, so only letters, digits, '.', '-' and '_' are allowed and
	// it may not start with '.'; a clipboard with another name refuses every
	// Lock. transient is accepted and ignored: every clipboard is stored.
	explicit BClipboard(const char* name, bool transient = false);
	// Must not be called while a thread holds the lock.
	virtual ~BClipboard();

	const char* Name() const;

	// Takes the lock, waiting while another thread of any process holds it
	// (but see the note on processes above), and loads the latest committed
	// contents into the data message: changes an earlier holder did not
	// commit are gone. A store that cannot be read presents an empty
	// message (said once per process on standard error). A recursive Lock
	// by the holder only counts. The wait is bounded, so that a holder that
	// was stopped or hangs cannot keep everybody waiting: after a second a
	// line on standard error says which process holds the clipboard and
	// that this one waits; after five seconds Lock gives up (a second line
	// says so). false when the lock cannot be taken (given up, its lock
	// file cannot be opened, or the name is unusable); then nothing may be
	// touched and Unlock must not be called.
	bool Lock();
	// Releases one Lock of the calling thread; the last one lets the next
	// waiter in. Without a Lock of the calling thread it does nothing.
	void Unlock();
	// Whether the calling thread holds the lock.
	bool IsLocked() const;

	// The data message, owned by the clipboard; NULL unless the calling
	// thread holds the lock.
	BMessage* Data() const;

	// Empties the data message. B_NOT_ALLOWED without the lock.
	status_t Clear();
	// Publishes the data message: once B_OK is returned it is on disk and
	// every later Lock anywhere presents it; a crash at any point leaves
	// either the old or the new contents, whole. On failure (B_NOT_ALLOWED
	// without the lock, or the file system's status, such as B_DEVICE_FULL
	// or B_READ_ONLY_DEVICE) the published contents stay as they were and
	// the data message keeps the caller's changes. B_TIMED_OUT when the
	// lock of the other processes, taken here when Lock did not need it,
	// was not free within Lock's bound. B_BUSY when the lock of
	// the other processes had not been taken yet and another process
	// committed since this Lock, unless the holder cleared the data
	// message: the changes were made to contents that are no longer the
	// latest, and committing them would lose that other commit.
	status_t Commit();
	// Puts the latest committed contents back into the data message.
	// B_NOT_ALLOWED without the lock.
	status_t Revert();

private:
	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;

	bool _HeldByCaller() const;
	// Commit itself; Commit passes its outcome to the process's tally
	// (OutcomeTally.h), as Lock does for each read of the contents.
	status_t _Commit();

	std::string fName;
	std::unique_ptr<wellkit::ClipboardStore> fStore;

	// The in-process side of the lock: which thread holds it and how often.
	mutable std::mutex fMutex;
	std::condition_variable fReleased;
	std::thread::id fOwner;
	int32 fLockCount;

	// Touched only by the holding thread. fData is what the holder sees
	// and changes; fCommitted is the contents last loaded or committed.
	mutable BMessage fData;
	BMessage fCommitted;
	// Whether the holder emptied fData since its Lock or Revert, so that
	// what it commits does not build on fCommitted.
	bool fCleared = false;
};

// The system clipboard, made by BApplication's constructor and deleted by its
// destructor; NULL while there is no application object.
extern BClipboard* be_clipboard;

#endif
