// Threads of the kernel kit over std::thread. A spawned thread exists only
// as a record until it is resumed; its exit value stays in the record until
// a waiter collects it and joins the host thread.
#include "ThreadRegistry.h"

#include <atomic>
#include <system_error>

namespace wellkit {

namespace {

std::atomic<thread_id> next_id{1};
thread_local thread_id current_id = 0;
thread_local bool current_spawned = false;

// Thrown by exit_thread, caught where the thread's function was called.
struct ThreadExit {
	status_t status;
};

thread_id allocate_id()
{
	return next_id.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

ThreadRegistry& ThreadRegistry::instance()
{
	static ThreadRegistry* const registry = new ThreadRegistry;
	return *registry;
}

thread_id ThreadRegistry::current()
{
	if (current_id == 0)
		current_id = allocate_id();
	return current_id;
}

bool ThreadRegistry::current_is_spawned()
{
	return current_spawned;
}

thread_id ThreadRegistry::spawn(thread_func function, const char* name, int32, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;
	auto record = std::make_shared<Record>();
	record->id = allocate_id();
	record->name = name == nullptr ? "" : std::string(name).substr(0, B_OS_NAME_LENGTH - 1);
	record->function = function;
	record->data = data;
	std::lock_guard<std::mutex> guard(mutex_);
	threads_[record->id] = record;
	return record->id;
}

status_t ThreadRegistry::start_locked(const std::shared_ptr<Record>& record)
{
	if (!idle_hosts_.empty()) {
		KeptHost* host = idle_hosts_.back();
		idle_hosts_.pop_back();
		host->next = record;
		host->wake.notify_one();
	} else {
		try {
			if (keep_hosts_)
				std::thread(&ThreadRegistry::run_kept, this, record).detach();
			else
				record->thread = std::thread(&ThreadRegistry::run, this, record, nullptr);
		} catch (const std::system_error&) {
			return B_NO_MORE_THREADS;
		}
	}
	record->state = State::kRunning;
	return B_OK;
}

void ThreadRegistry::keep_host_threads()
{
	std::lock_guard<std::mutex> guard(mutex_);
	keep_hosts_ = true;
}

void ThreadRegistry::run_kept(ThreadRegistry* registry, std::shared_ptr<Record> record)
{
	KeptHost host;
	for (;;) {
		run(registry, std::move(record), &host);
		std::unique_lock<std::mutex> guard(registry->mutex_);
		host.wake.wait(guard, [&] { return host.next != nullptr; });
		record = std::move(host.next);
	}
}

status_t ThreadRegistry::resume(thread_id thread)
{
	std::lock_guard<std::mutex> guard(mutex_);
	auto it = threads_.find(thread);
	if (it == threads_.end() || it->second->waited)
		return B_BAD_THREAD_ID;
	if (it->second->state != State::kSuspended)
		return B_BAD_THREAD_STATE;
	return start_locked(it->second);
}

void ThreadRegistry::run(ThreadRegistry* registry, std::shared_ptr<Record> record, KeptHost* kept)
{
	current_id = record->id;
	current_spawned = true;
	status_t result;
	try {
		result = record->function(record->data);
	} catch (const ThreadExit& exit) {
		result = exit.status;
	}
	std::lock_guard<std::mutex> guard(registry->mutex_);
	record->exit_value = result;
	record->state = State::kEnded;
	// A kept host is free for the next thread once this one has ended, so
	// that a thread resumed after the wait for this one finds it.
	if (kept != nullptr)
		registry->idle_hosts_.push_back(kept);
	registry->ended_.notify_all();
}

status_t ThreadRegistry::wait(thread_id thread, status_t* exit_value)
{
	if (thread == current_id && thread != 0)
		return B_NOT_ALLOWED;
	std::shared_ptr<Record> record;
	{
		std::unique_lock<std::mutex> guard(mutex_);
		auto it = threads_.find(thread);
		if (it == threads_.end() || it->second->waited)
			return B_BAD_THREAD_ID;
		record = it->second;
		// One waiter collects the result; later waiters see an unknown id.
		record->waited = true;
		if (record->state == State::kSuspended) {
			status_t status = start_locked(record);
			if (status != B_OK) {
				threads_.erase(thread);
				return status;
			}
		}
		ended_.wait(guard, [&] { return record->state == State::kEnded; });
		threads_.erase(thread);
	}
	// The thread has stored its result; joining waits only for its return.
	if (record->thread.joinable())
		record->thread.join();
	if (exit_value != nullptr)
		*exit_value = record->exit_value;
	return B_OK;
}

thread_id ThreadRegistry::find(const char* name)
{
	if (name == nullptr)
		return current();
	std::lock_guard<std::mutex> guard(mutex_);
	for (const auto& [id, record] : threads_) {
		if (record->state != State::kEnded && !record->waited && record->name == name)
			return id;
	}
	return B_NAME_NOT_FOUND;
}

void ThreadRegistry::exit_current(status_t status)
{
	if (current_spawned)
		throw ThreadExit{status};
}

} // namespace wellkit
