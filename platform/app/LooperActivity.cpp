// Process-wide count of loopers' work in flight.
#include "LooperActivity.h"

namespace wellkit {

namespace {
thread_local const void* current_looper = nullptr;
}

LooperActivity& LooperActivity::instance()
{
	// Leaked on purpose: loopers' threads may still report while the
	// process exits.
	static LooperActivity* activity = new LooperActivity();
	return *activity;
}

void LooperActivity::posted(const void* looper)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// More work never makes the loopers idle: nobody needs waking.
	++loopers_[looper].pending;
}

void LooperActivity::handled(const void* looper)
{
	std::unique_lock<std::mutex> lock(mutex_);
	auto it = loopers_.find(looper);
	if (it != loopers_.end() && it->second.pending > 0)
		--it->second.pending;
	notify(lock);
}

void LooperActivity::forget(const void* looper)
{
	std::unique_lock<std::mutex> lock(mutex_);
	loopers_.erase(looper);
	notify(lock);
}

void LooperActivity::set_current(const void* looper)
{
	current_looper = looper;
}

const void* LooperActivity::current()
{
	return current_looper;
}

LooperActivity::ModalWait::ModalWait() : looper_(current_looper)
{
	if (looper_ == nullptr)
		return;
	LooperActivity& self = instance();
	std::unique_lock<std::mutex> lock(self.mutex_);
	++self.loopers_[looper_].modal;
	self.notify(lock);
}

LooperActivity::ModalWait::~ModalWait()
{
	if (looper_ == nullptr)
		return;
	LooperActivity& self = instance();
	std::unique_lock<std::mutex> lock(self.mutex_);
	auto it = self.loopers_.find(looper_);
	if (it != self.loopers_.end() && it->second.modal > 0)
		--it->second.modal;
	self.notify(lock);
}

bool LooperActivity::idle()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return idle_locked();
}

bool LooperActivity::idle(int32* modal_waits)
{
	std::lock_guard<std::mutex> lock(mutex_);
	int32 count = 0;
	for (const auto& entry : loopers_)
		count += entry.second.modal;
	*modal_waits = count;
	return idle_locked();
}

void LooperActivity::wait_idle()
{
	std::unique_lock<std::mutex> lock(mutex_);
	changed_.wait(lock, [this] { return idle_locked(); });
}

void LooperActivity::set_listener(void (*changed)())
{
	std::lock_guard<std::mutex> lock(mutex_);
	listener_ = changed;
}

bool LooperActivity::idle_locked() const
{
	for (const auto& entry : loopers_)
		if (entry.second.pending > 0 && entry.second.modal == 0)
			return false;
	return true;
}

void LooperActivity::notify(std::unique_lock<std::mutex>& lock)
{
	changed_.notify_all();
	void (*listener)() = listener_;
	lock.unlock();
	if (listener != nullptr)
		listener();
}

} // namespace wellkit
