// The terminal backend's player: shows what is in front (the oldest open
// alert, else the front window) on the form screen, reads the keys and
// acts on the window or answers the alert (TerminalDriver.h lists the
// keys). Each action is posted to the window's thread; the next look at
// the window waits until the program is idle again, so what is drawn
// always follows from every key before it. Keys typed ahead of an action
// wait for that look.
//
// When the terminal goes away (end of input, a read error), the form
// screen is left and the player does what the end of an input script
// does: alerts take their first button and the close box of each window
// left open is clicked.
#ifndef WELLKIT_TERMINAL_PLAYER_H
#define WELLKIT_TERMINAL_PLAYER_H

#include "AlertBox.h"
#include "KeyDecoder.h"
#include "LineEditor.h"
#include "TerminalForm.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class BView;

namespace wellkit {

class TerminalDriver;
class TerminalScreen;

class TerminalPlayer {
public:
	// Starts the process's one player on a thread of its own; neither is
	// ever destroyed, so process exit never races them.
	static void start(TerminalDriver& driver, TerminalScreen& screen);

private:
	enum class Showing { kNothing, kWindow, kAlert };

	TerminalPlayer(TerminalDriver& driver, TerminalScreen& screen)
	    : driver_(driver), screen_(screen)
	{
	}
	[[noreturn]] void run();
	// Takes in what is in front now; false when nothing is.
	bool look();
	void draw();
	// Handles keys until a new look is due (true) or the terminal is gone
	// (false).
	bool serve();
	// Handles the queued keys, up to the first that posts an action.
	void handle_queued();
	void window_key(const Key& key);
	void alert_key(const Key& key);
	// Keeps the focus on a navigable item of form_ and the editor on the
	// focused text control's text.
	void settle_focus();
	void move_focus(int step);
	const FormItem* focused_item() const;
	// Runs `action` on the form's window's thread with the focused view
	// (NULL when the view is gone); a new look follows.
	void act(std::function<void(BWindow*, BView*)> action);
	[[noreturn]] void terminal_gone();

	TerminalDriver& driver_;
	TerminalScreen& screen_;
	KeyDecoder decoder_;
	std::deque<Key> queued_;
	bool look_due_ = false;

	Showing showing_ = Showing::kNothing;
	std::mutex mutex_;
	std::condition_variable looked_;
	Form taken_;              // written on the window's thread, under mutex_
	uint64_t generation_ = 0; // under mutex_
	Form form_;

	AlertBox alert_;
	std::string alert_block_;
	int chosen_ = 0;

	const void* focus_ = nullptr;
	const void* editing_ = nullptr; // the text control editor_ belongs to
	LineEditor editor_;
	// Edits posted and not yet applied: until they are, the window's text
	// lags behind the editor's.
	std::atomic<int> pending_edits_{0};
};

} // namespace wellkit

#endif
