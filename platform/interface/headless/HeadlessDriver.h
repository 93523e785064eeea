// The headless backend: shows nothing and keeps track of the windows and
// alerts that are open, so that an input script (ScriptPlayer) or a test can
// act on them. Every view keeps its real state (frame, label, text, value,
// enabled) in the kit itself; describe() writes it out.
//
// Threads: every public operation may be called from any thread, except
// describe(), which needs the window locked.
#ifndef WELLKIT_HEADLESS_DRIVER_H
#define WELLKIT_HEADLESS_DRIVER_H

#include <UiDriver.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class BWindow;

namespace wellkit {

class HeadlessDriver : public UiDriver {
public:
	HeadlessDriver();
	~HeadlessDriver() override;

	// The process's backend when it is the headless one, else NULL.
	static HeadlessDriver* active();

	void window_created(BWindow* window) override;
	void window_shown(BWindow* window) override;
	void window_hidden(BWindow* window) override;
	void window_changed(BWindow* window) override;
	void window_destroyed(BWindow* window) override;
	void view_changed(BView* view) override;
	void view_removed(BView* view) override;
	void flush(BWindow* window) override;
	int32 run_alert(BAlert* alert) override;
	void beep() override;

	// Test seam: false keeps the input script from being played (and the
	// windows left open from being closed); alerts then wait for answer().
	// Takes effect only before the first window is shown or alert runs.
	void set_player_enabled(bool enabled);

	// Answers the oldest open alert with `button`, or keeps the answer for
	// the next alert that opens. B_BAD_INDEX when the open alert has no such
	// button: the answer is dropped and the alert stays open. `line` (when
	// positive) is the script line a late failure is reported against.
	status_t answer(int32 button, int line = 0);
	// Blocks until an alert is open; returns the number open.
	int32 wait_for_alert();

	// Waits until no looper has work in flight.
	void wait_idle();
	// Waits until no looper has work in flight and a window is shown, then
	// posts `action` to run on the front window's thread with it locked and
	// returns true. Returns false instead when no window is shown, none is
	// being built (made and not yet shown) and an alert is open, which the
	// program waits on; or when the front window is already quitting. While
	// none of this holds it keeps waiting: the program may still be on its
	// way to a window.
	bool post_to_front_window(std::function<void(BWindow*)> action);
	// From now on alerts without a kept answer take their first button, and
	// so does every alert open now.
	void answer_rest_with_first_button();
	// Waits until no looper is busy and a shown window has not been offered
	// to `close` yet; calls `close` on that window's thread. Never returns
	// when no such window comes.
	void close_windows_left_open(std::function<void(BWindow*)> close);

	// The dump of a window: its title and frame, then one line a view in
	// tree order, indented by depth. The caller holds the window's lock.
	static std::string describe(BWindow* window);

private:
	struct OpenAlert {
		BAlert* alert;
		int32 buttons;
		int32 answer = -1;
	};
	struct KeptAnswer {
		int32 button;
		int line;
	};

	void start_player_locked();
	bool idle_locked();
	static void activity_changed();

	std::mutex mutex_;
	std::condition_variable changed_;
	std::vector<BWindow*> shown_;
	std::set<BWindow*> building_;
	std::set<BWindow*> offered_close_;
	std::deque<OpenAlert*> alerts_;
	std::deque<KeptAnswer> kept_answers_;
	bool first_button_for_rest_ = false;
	bool player_enabled_ = true;
	bool player_started_ = false;
};

} // namespace wellkit

#endif
