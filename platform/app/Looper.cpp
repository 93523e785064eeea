// BLooper: a message queue emptied by one thread.
#include "Looper.h"

#include "AppDefs.h"
#include "LooperActivity.h"
#include "Message.h"

#include <utility>

// One queued unit of work: a message, a task or the request to end.
struct BLooper::Item {
	std::unique_ptr<BMessage> message;
	std::function<void()> task;
	bool quit = false;
};

// The queue outlives the looper for as long as a thread that asked the loop
// to end waits for it to have ended.
struct BLooper::QueueState {
	std::mutex mutex;
	std::condition_variable changed;
	std::deque<std::unique_ptr<Item>> items;
	bool closed = false;
	// Work counts as in flight only once a loop runs to handle it.
	bool started = false;
	bool ended = false;
};

BLooper::BLooper(const char* name) : BHandler(name), fQueue(std::make_shared<QueueState>())
{
	SetLooper(this);
}

BLooper::~BLooper()
{
	// Items still queued are dropped with the queue; they no longer count
	// as work in flight.
	{
		std::lock_guard<std::mutex> lock(fQueue->mutex);
		fQueue->closed = true;
		fQueue->items.clear();
	}
	wellkit::LooperActivity::instance().forget(this);
}

thread_id BLooper::Run()
{
	if (fRunning)
		return fThread;
	// Counting starts before the thread does, so that no item posted from
	// now on is missed by a thread waiting for idle.
	count_queued(true);
	thread_id thread = spawn_thread(&BLooper::thread_entry, Name(), B_NORMAL_PRIORITY, this);
	if (thread < 0) {
		count_queued(false);
		return thread;
	}
	fRunning = true;
	fOwnThread = true;
	fThread = thread;
	status_t status = resume_thread(thread);
	if (status != B_OK) {
		count_queued(false);
		fRunning = false;
		fOwnThread = false;
		fThread = -1;
		return status;
	}
	return thread;
}

void BLooper::Loop()
{
	if (fRunning)
		return;
	count_queued(true);
	fRunning = true;
	fThread = find_thread(NULL);
	run_loop(false);
}

void BLooper::count_queued(bool counting)
{
	wellkit::LooperActivity& activity = wellkit::LooperActivity::instance();
	std::lock_guard<std::mutex> lock(fQueue->mutex);
	fQueue->started = counting;
	for (size_t i = 0; i < fQueue->items.size(); i++) {
		if (counting)
			activity.posted(this);
		else
			activity.handled(this);
	}
}

int32 BLooper::thread_entry(void* looper)
{
	static_cast<BLooper*>(looper)->run_loop(true);
	return 0;
}

void BLooper::run_loop(bool own_thread)
{
	wellkit::LooperActivity& activity = wellkit::LooperActivity::instance();
	wellkit::LooperActivity::set_current(this);
	std::shared_ptr<QueueState> queue = fQueue;
	for (;;) {
		std::unique_ptr<Item> item;
		{
			std::unique_lock<std::mutex> lock(queue->mutex);
			queue->changed.wait(lock, [&] { return !queue->items.empty(); });
			item = std::move(queue->items.front());
			queue->items.pop_front();
		}
		Lock();
		if (item->quit) {
			fQuitting = true;
		} else if (item->task) {
			item->task();
		} else {
			fCurrentMessage = item->message.get();
			DispatchMessage(item->message.get(), this);
			fCurrentMessage = NULL;
		}
		if (fQuitting)
			break;
		Unlock();
		activity.handled(this);
	}
	wellkit::LooperActivity::set_current(nullptr);
	{
		std::lock_guard<std::mutex> lock(queue->mutex);
		queue->closed = true;
	}
	if (own_thread) {
		// The looper is deleted on its own thread, still locked, so that no
		// other thread can get at it half destroyed.
		delete this;
	} else {
		fRunning = false;
		fQuitting = false;
		Unlock();
		activity.handled(this);
	}
	std::lock_guard<std::mutex> lock(queue->mutex);
	queue->ended = true;
	queue->changed.notify_all();
}

status_t BLooper::PostMessage(uint32 what)
{
	auto item = std::make_unique<Item>();
	item->message = std::make_unique<BMessage>(what);
	return enqueue(std::move(item));
}

status_t BLooper::PostMessage(BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	auto item = std::make_unique<Item>();
	item->message = std::make_unique<BMessage>(*message);
	return enqueue(std::move(item));
}

status_t BLooper::PostTask(std::function<void()> task)
{
	if (!task)
		return B_BAD_VALUE;
	auto item = std::make_unique<Item>();
	item->task = std::move(task);
	return enqueue(std::move(item));
}

status_t BLooper::enqueue(std::unique_ptr<Item> item)
{
	std::lock_guard<std::mutex> lock(fQueue->mutex);
	if (fQueue->closed)
		return B_ERROR;
	if (fQueue->started)
		wellkit::LooperActivity::instance().posted(this);
	fQueue->items.push_back(std::move(item));
	fQueue->changed.notify_all();
	return B_OK;
}

bool BLooper::Lock()
{
	std::unique_lock<std::mutex> lock(fLockMutex);
	const std::thread::id me = std::this_thread::get_id();
	if (fLockCount > 0 && fOwner == me) {
		++fLockCount;
		return true;
	}
	fLockFree.wait(lock, [this] { return fLockCount == 0; });
	fOwner = me;
	fOwnerThread = find_thread(NULL);
	fLockCount = 1;
	return true;
}

void BLooper::Unlock()
{
	std::lock_guard<std::mutex> lock(fLockMutex);
	// Unlocking a lock the caller does not hold is ignored.
	if (fLockCount == 0 || fOwner != std::this_thread::get_id())
		return;
	if (--fLockCount == 0) {
		fOwner = std::thread::id();
		fOwnerThread = -1;
		fLockFree.notify_one();
	}
}

bool BLooper::IsLocked() const
{
	std::lock_guard<std::mutex> lock(fLockMutex);
	return fLockCount > 0 && fOwner == std::this_thread::get_id();
}

thread_id BLooper::LockingThread() const
{
	std::lock_guard<std::mutex> lock(fLockMutex);
	return fOwnerThread;
}

void BLooper::ask_to_end()
{
	auto item = std::make_unique<Item>();
	item->quit = true;
	// Fails only when the loop is already ending, which is what was asked.
	(void)enqueue(std::move(item));
}

void BLooper::Quit()
{
	if (!fRunning) {
		delete this;
		return;
	}
	if (wellkit::LooperActivity::current() == this) {
		fQuitting = true;
		std::lock_guard<std::mutex> lock(fQueue->mutex);
		fQueue->closed = true;
		return;
	}
	// Another thread: give up every level of the lock so that the loop can
	// take it, ask the loop to end and wait for it.
	Lock();
	{
		std::lock_guard<std::mutex> lock(fLockMutex);
		fLockCount = 0;
		fOwner = std::thread::id();
		fOwnerThread = -1;
		fLockFree.notify_one();
	}
	std::shared_ptr<QueueState> queue = fQueue;
	const bool own_thread = fOwnThread;
	const thread_id thread = fThread;
	ask_to_end();
	if (own_thread) {
		status_t exit_value = B_OK;
		(void)wait_for_thread(thread, &exit_value);
	}
	std::unique_lock<std::mutex> lock(queue->mutex);
	queue->changed.wait(lock, [&] { return queue->ended; });
}

bool BLooper::QuitRequested()
{
	return true;
}

thread_id BLooper::Thread() const
{
	return fThread;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL)
		return;
	if (handler == NULL)
		handler = this;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage;
}
