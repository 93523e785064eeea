// BLooper: a handler with a message queue and a thread that empties it.
//
// Threads: PostMessage, PostTask, Lock, Unlock, IsLocked, LockingThread and
// Thread may be called from any thread. Messages are dispatched on the
// looper's own thread with the looper locked, one at a time, in the order
// they were posted. Posting wakes the loop at once; nothing polls.
//
// Lifetime: a looper whose loop runs on a thread of its own (Run) deletes
// itself when it quits, on that thread; it must not be deleted by anyone
// else while the loop runs. A looper that never ran may be deleted, or
// Quit, by its owner.
#ifndef _LOOPER_H
#define _LOOPER_H

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BMessage;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = NULL);
	// Drops the messages still queued. Runs on the looper's thread when the
	// looper quit itself.
	virtual ~BLooper();

	// Starts the message loop on a new thread (spawn_thread, so that
	// wait_for_thread works on it) and returns its id. A looper runs once:
	// a second call returns the same id and starts nothing. Returns a
	// negative status when the thread cannot be started.
	virtual thread_id Run();

	// Queues a message with the code `what`, or a copy of `message` (which
	// stays the caller's), for the looper itself. B_BAD_VALUE for a NULL
	// message; B_ERROR once the looper is quitting.
	status_t PostMessage(uint32 what);
	status_t PostMessage(BMessage* message);

	// Stand-in extension for the Interface Kit's backends: queues `task` to
	// run on the looper's thread, with the looper locked, in order with the
	// messages. B_ERROR once the looper is quitting; the task is dropped.
	status_t PostTask(std::function<void()> task);

	// Recursive lock: the thread that holds it may lock again and must
	// unlock as often. Lock waits while another thread holds the lock and
	// returns true once it has it.
	bool Lock();
	void Unlock();
	bool IsLocked() const;
	// The thread that holds the lock, or -1.
	thread_id LockingThread() const;

	// Ends the looper.
	// - On the looper's own thread: the message being handled finishes,
	//   then the loop ends, the looper is deleted on that thread and the
	//   thread exits. Quit returns to its caller, which must not touch the
	//   looper's state afterwards.
	// - From another thread the caller must hold the lock (Quit takes it if
	//   not): Quit releases it, asks the loop to end and returns once the
	//   looper's thread has ended and the looper is gone.
	// - A looper whose loop never ran is deleted at once.
	virtual void Quit();
	// Asked before a B_QUIT_REQUESTED message ends the looper; true (the
	// default) lets it quit.
	virtual bool QuitRequested();

	// The looper's thread, or -1 before Run.
	thread_id Thread() const;

	// Hands a message to its handler. B_QUIT_REQUESTED aimed at the looper
	// calls QuitRequested() and then Quit() when that agrees; every other
	// message goes to handler->MessageReceived.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	// The message being dispatched, or NULL outside of a dispatch. Valid
	// only on the looper's thread.
	BMessage* CurrentMessage() const;

protected:
	// Runs the message loop on the calling thread until Quit, then returns
	// without deleting the looper. For loopers that borrow a thread, such as
	// an application's main thread.
	void Loop();

private:
	struct Item;
	struct QueueState;

	static int32 thread_entry(void* looper);
	void run_loop(bool own_thread);
	[[nodiscard]] status_t enqueue(std::unique_ptr<Item> item);
	void count_queued(bool counting);
	void ask_to_end();

	std::shared_ptr<QueueState> fQueue;
	BMessage* fCurrentMessage = NULL;
	thread_id fThread = -1;
	bool fRunning = false;
	bool fOwnThread = false;
	bool fQuitting = false;

	mutable std::mutex fLockMutex;
	std::condition_variable fLockFree;
	std::thread::id fOwner;
	thread_id fOwnerThread = -1;
	int32 fLockCount = 0;
};

#endif
