// Process-wide count of the work in flight in loopers: messages and tasks
// posted to a looper and not yet handled. A looper whose thread waits in a
// modal loop (BAlert::Go) does not count as busy, nor does the work queued
// for it meanwhile. Input scripts wait for "idle" before each action, so a
// script gives the same result every time.
//
// Threads: every operation may be called from any thread.
#ifndef _LOOPER_ACTIVITY_H
#define _LOOPER_ACTIVITY_H

#include <SupportDefs.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace wellkit {

class LooperActivity {
public:
	// The one instance; never destroyed.
	static LooperActivity& instance();

	// One item was queued for `looper`, or one was handled (or dropped).
	void posted(const void* looper);
	void handled(const void* looper);
	// `looper` is gone: its remaining items no longer count.
	void forget(const void* looper);

	// The looper whose loop runs on the calling thread, or NULL. Set by
	// the loop itself.
	static void set_current(const void* looper);
	static const void* current();

	// Marks the calling thread's looper (if any) as waiting in a modal
	// loop for the guard's lifetime.
	class ModalWait {
	public:
		ModalWait();
		~ModalWait();
		ModalWait(const ModalWait&) = delete;
		ModalWait& operator=(const ModalWait&) = delete;

	private:
		const void* looper_;
	};

	// True when no looper that is not waiting in a modal loop has work.
	bool idle();
	// The same, and how many loopers' threads wait in a modal loop, both
	// at one moment.
	bool idle(int32* modal_waits);
	// Blocks until idle() holds.
	void wait_idle();
	// Calls `changed` whenever the activity may have become idle; used by
	// a waiter that also waits for other events under its own lock. The
	// hook runs with no lock of this class held.
	void set_listener(void (*changed)());

private:
	LooperActivity() = default;
	struct Counts {
		int32 pending = 0;
		int32 modal = 0;
	};
	bool idle_locked() const;
	void notify(std::unique_lock<std::mutex>& lock);

	std::mutex mutex_;
	std::condition_variable changed_;
	std::map<const void*, Counts> loopers_;
	void (*listener_)() = nullptr;
};

} // namespace wellkit

#endif
