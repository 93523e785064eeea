// The one thread that owns FLTK and the X connection. FLTK is not made to
// be called from several threads, so every widget is made, changed and
// destroyed here; other threads hand it work with post().
//
// Threads: post() and stop() may be called from any thread (stop() not
// from the UI thread itself); everything posted runs on the UI thread, in
// the order posted.
#ifndef WELLKIT_FLTK_UI_THREAD_H
#define WELLKIT_FLTK_UI_THREAD_H

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wellkit {

class UiThread {
public:
	// Starts the thread and opens the display named by DISPLAY on it.
	// Returns nullptr, with the reason in `error`, when the display cannot
	// be opened; no thread is left running then.
	static std::unique_ptr<UiThread> start(std::string* error);

	// Stops the thread (see stop()).
	~UiThread();
	UiThread(const UiThread&) = delete;
	UiThread& operator=(const UiThread&) = delete;

	// Queues `task` to run on the UI thread and wakes it. After stop() the
	// task is dropped and false is returned.
	bool post(std::function<void()> task);

	// Runs the tasks already queued, closes every window and the display
	// and ends the thread; returns once it has ended. Later calls do
	// nothing.
	void stop();

	bool on_ui_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
	UiThread() = default;

	// The thread's body: opens the display, reports the outcome through
	// `opened` (an empty string for success, else the reason), then runs
	// FLTK's loop until stop().
	void run(std::promise<std::string> opened);
	void wake_up();
	static void on_wake(int fd, void* self);
	void run_tasks();

	std::thread thread_;
	int wake_read_ = -1;
	int wake_write_ = -1;

	std::mutex mutex_;
	std::vector<std::function<void()>> tasks_;
	bool stopping_ = false;
	// Touched only on the UI thread.
	bool done_ = false;
};

} // namespace wellkit

#endif
