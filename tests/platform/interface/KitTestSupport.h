// Helpers for the Interface Kit's unit tests: run code on a window's thread
// and wait for the loopers to settle.
#ifndef WELLKIT_TESTS_KIT_TEST_SUPPORT_H
#define WELLKIT_TESTS_KIT_TEST_SUPPORT_H

#include <HeadlessDriver.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <Message.h>
#include <OS.h>

#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace kit_test {

// Runs `action` on the window's thread with the window locked, then waits
// until every message it caused has been handled.
inline void on_window_thread(BWindow* window, std::function<void()> action)
{
	std::promise<void> done;
	ASSERT_EQ(window->PostTask([&] {
		action();
		done.set_value();
	}),
	          B_OK);
	done.get_future().wait();
	wellkit::HeadlessDriver::active()->wait_idle();
}

// What a window saw, kept outside it so that it outlives the window.
struct WindowRecord {
	std::mutex mutex;
	std::vector<uint32> codes;
	bool always_locked = true;
	bool always_on_own_thread = true;
	bool destroyed = false;
	bool destroyed_on_own_thread = false;

	std::vector<uint32> seen()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return codes;
	}
};

class RecordingWindow : public BWindow {
public:
	RecordingWindow(WindowRecord& record, bool agree_to_quit = true)
	    : BWindow(BRect(0, 0, 400, 400), "Recorder", B_TITLED_WINDOW,
	              B_NOT_ZOOMABLE | B_NOT_RESIZABLE),
	      record_(record), agree_(agree_to_quit)
	{
	}
	~RecordingWindow() override
	{
		std::lock_guard<std::mutex> lock(record_.mutex);
		record_.destroyed = true;
		record_.destroyed_on_own_thread = find_thread(NULL) == Thread();
	}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(record_.mutex);
		record_.codes.push_back(message->what);
		record_.always_locked = record_.always_locked && IsLocked();
		record_.always_on_own_thread =
		    record_.always_on_own_thread && find_thread(NULL) == Thread();
	}
	bool QuitRequested() override { return agree_; }

private:
	WindowRecord& record_;
	bool agree_;
};

// Shows `window` the way the add-ons' entry does and returns its thread.
inline thread_id show(BWindow* window)
{
	window->Lock();
	window->Show();
	const thread_id thread = window->Thread();
	window->Unlock();
	return thread;
}

} // namespace kit_test

#endif
