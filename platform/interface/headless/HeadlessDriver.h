// The headless backend: shows no window and keeps track of the windows and
// alerts that are open, so that an input script (ScriptPlayer) or a test can
// act on them. Every view keeps its real state (frame, label, text, value,
// enabled) in the kit itself; describe() writes it out.
//
// Every alert is written out when it opens, before any answer is taken, as
// one block on the backend's output (standard error; standard output
// belongs to the program):
//
//   wellkit: alert "Dupwell" (info, width from widest)
//     Hi, I'm Dupwell 001.
//     <two spaces: the text's empty line>
//     I'd like to live in
//     ...
//     buttons: 0 [Don't move]  1 [Move]
//
// The first line names the title, quoted and escaped like the dump's texts,
// or "(no title)" when it has none (NULL or empty); then the alert type (empty, info, idea,
// warning, stop) and the button width style (width as usual, width from
// widest, width from label). Each line of the text follows, as it stands,
// indented by two spaces: the text is cut at every line end, so a text
// ending in a line end ends in an empty line. The last line lists the
// buttons with the numbers that answer them.
//
// Threads: every public operation may be called from any thread, except
// describe(), which needs the window locked.
#ifndef WELLKIT_HEADLESS_DRIVER_H
#define WELLKIT_HEADLESS_DRIVER_H

#include <UiDriver.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class BAlert;
class BWindow;

namespace wellkit {

class HeadlessDriver : public UiDriver {
public:
	// Starts what plays the user's part, once the first window is shown or
	// the first alert runs. Called with the driver's lock held; must not
	// call back into the driver from this thread.
	using PlayerStart = std::function<void(HeadlessDriver&)>;
	// Told, with the driver's lock held, whenever what is in front may have
	// changed: a window shown, hidden or destroyed, an alert opened or
	// answered. Must not call back into the driver.
	using FrontListener = std::function<void()>;

	// `output` receives the alert blocks, the dumps and the input's
	// reports; it is never closed by the driver. Without `start_player`
	// the input script player (ScriptPlayer) plays the user's part.
	explicit HeadlessDriver(FILE* output = stderr, PlayerStart start_player = nullptr,
	                        FrontListener front_listener = nullptr);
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
	// The system beep: "wellkit: beep" on the log, as alerts are, so that
	// scripts and tests see it.
	void beep() override;

	// Test seam: false keeps the input script from being played (and the
	// windows left open from being closed); alerts then wait for answer().
	// Takes effect only before the first window is shown or alert runs.
	void set_player_enabled(bool enabled);

	// Test seam for a process that runs one program after another (a
	// fuzzer): true says the program's last window has ended and no other
	// comes, so nothing waits for one any more (post_to_front and
	// post_to_front_window then find none); false before the next
	// program starts.
	void set_program_ended(bool ended);
	// Drops the answers kept for alerts that have not opened yet, so that
	// a player starting over (a test, a fuzzer) finds none of an earlier
	// script's.
	void forget_kept_answers();
	// Answers the oldest open alert with `button`, or keeps the answer for
	// the next alert that opens. B_BAD_INDEX when the open alert has no such
	// button: the answer is dropped and the alert stays open. `line` (when
	// positive) is the script line a late failure is reported against.
	status_t answer(int32 button, int line = 0);
	// Answers the oldest open alert with its button labelled `label` when
	// exactly one is; returns how many of its buttons are labelled so
	// (answering none unless it is one), or -1 when no alert is open.
	int32 answer_labelled(const std::string& label);
	// Blocks until an alert is open; returns the number open.
	int32 wait_for_alert();
	// Waits up to `timeout` until a window is shown or an alert is open;
	// false when neither happened.
	bool wait_for_front(std::chrono::milliseconds timeout);
	// Calls `use` with the oldest open alert whose block (describe_alert)
	// is `block`, the driver's lock held so that the alert stays open
	// meanwhile; `use` must not call back into the driver. false when no
	// such alert is open.
	bool with_open_alert(const std::string& block, const std::function<void(BAlert*)>& use);

	// Waits until no looper has work in flight and every looper waiting in
	// an alert has its alert open here (a looper that has entered
	// BAlert::Go but whose alert has not reached run_alert yet is still
	// busy).
	void wait_idle();
	// Waits until no looper has work in flight and a window is shown, then
	// posts `action` to run on the front window's thread with it locked and
	// returns true. Returns false instead when no window is shown, none is
	// being built (made and not yet shown) and an alert is open, which the
	// program waits on; or when the front window is already quitting. While
	// none of this holds it keeps waiting: the program may still be on its
	// way to a window.
	bool post_to_front_window(std::function<void(BWindow*)> action);
	// What is in front once post_to_front_window would stop waiting: an open
	// alert (the oldest, the one answer() answers) before any window.
	enum class Front { kNone, kWindow, kAlert };
	// Waits like post_to_front_window. With an alert open, sets
	// *alert_block to its block and posts nothing; else posts `action` to
	// the front window as post_to_front_window does (kNone when it cannot).
	Front post_to_front(std::function<void(BWindow*)> action, std::string* alert_block);
	// From now on alerts without a kept answer take their first button, and
	// so does every alert open now; each says so on output(), with the
	// button's number and label, as answered for lack of input.
	void answer_rest_with_first_button();
	// Waits until no looper is busy and a shown window has not been offered
	// to `close` yet; calls `close` on that window's thread. Never returns
	// when no such window comes.
	[[noreturn]] void close_windows_left_open(std::function<void(BWindow*)> close);

	// The dump of a window: its title and frame, then one line a view in
	// tree order, indented by depth. The caller holds the window's lock.
	static std::string describe(BWindow* window);
	// The block written when `alert` opens (see above). The caller is the
	// thread that runs the alert.
	static std::string describe_alert(BAlert* alert);

	// Where alert blocks, dumps and reports go.
	FILE* output() const { return output_; }
	// Test seam for a process that throws them away (a fuzzer): where they
	// go from now on. Call before any window is made or player started.
	void set_output(FILE* output) { output_ = output; }
	// Writes `text` to output() at once, in one piece.
	void write_out(const std::string& text);

private:
	struct OpenAlert {
		BAlert* alert;
		int32 buttons;
		std::vector<std::string> labels;
		std::string block;
		bool on_looper;
		int32 answer = -1;
	};
	struct KeptAnswer {
		int32 button;
		int line;
	};

	void start_player_locked();
	// Wakes the waiters and tells the front listener.
	void front_changed_locked();
	// Answers the oldest open alert (there is one) with `button`, which it
	// has, and lets the waiters know.
	void answer_oldest_locked(int32 button);
	// The line that says `open` took its first button for lack of input.
	void note_first_button_locked(const OpenAlert& open);
	bool idle_locked();
	bool settled_locked();
	static void activity_changed();

	FILE* output_;
	PlayerStart start_player_;
	FrontListener front_listener_;
	std::mutex mutex_;
	std::condition_variable changed_;
	std::vector<BWindow*> shown_;
	std::set<BWindow*> building_;
	std::set<BWindow*> offered_close_;
	std::deque<OpenAlert*> alerts_;
	// How many of alerts_ run on a looper's thread: while a looper waits
	// in an alert that is not among them yet (or no longer), it is still
	// on its way and the program is not idle.
	int32 looper_alerts_ = 0;
	std::deque<KeptAnswer> kept_answers_;
	bool first_button_for_rest_ = false;
	bool player_enabled_ = true;
	bool player_started_ = false;
	bool program_ended_ = false;
};

} // namespace wellkit

#endif
