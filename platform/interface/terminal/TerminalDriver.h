// The terminal backend, for a user at a terminal without a display. It
// keeps the windows and alerts in a headless backend of its own, which
// every call passes through, and hands them to a TerminalPlayer, which shows the front one
// full-screen as a form (TerminalForm.h) or an alert box (AlertBox.h) and works it from the
// keyboard:
//
//   Tab, Shift-Tab, Up, Down   move the focus through the navigable
//                              controls in tree order (Left and Right too,
//                              outside a text field)
//   Space                      ticks a focused check box, presses a button
//   typing                     edits a focused, enabled text field, with
//                              Left, Right, Home, End, Backspace, Delete,
//                              Ctrl-A, Ctrl-E, Ctrl-K, Ctrl-U and Ctrl-W;
//                              each change reaches the control at once
//   Enter                      presses a focused button, or sends a text
//                              control's message
//   Escape, Ctrl-C             clicks the window's close box
//   Ctrl-L                     draws the screen anew
//
// In an alert the arrow keys (and Tab) choose a button, the last one at
// first, Enter or Space presses it, and a button's first letter presses
// that button.
//
// While a form is shown, what the program writes to standard output and
// standard error (those that are terminals) is kept aside and written out
// when the form screen closes, which it does once no window is shown and no
// alert is open, and at exit. The alert blocks the headless backend writes
// are not shown: the alert box stands for them.
#ifndef WELLKIT_TERMINAL_DRIVER_H
#define WELLKIT_TERMINAL_DRIVER_H

#include "AlertBox.h"

#include <HeadlessDriver.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace wellkit {

class TerminalScreen;

class TerminalDriver : public UiDriver {
public:
	// `log` takes the headless backend's output; `screen` is the terminal.
	// Neither is closed by the driver.
	TerminalDriver(FILE* log, TerminalScreen& screen);
	~TerminalDriver() override;

	void window_created(BWindow* window) override;
	void window_shown(BWindow* window) override;
	void window_hidden(BWindow* window) override;
	void window_changed(BWindow* window) override;
	void window_destroyed(BWindow* window) override;
	void view_changed(BView* view) override;
	void view_removed(BView* view) override;
	void flush(BWindow* window) override;
	int32 run_alert(BAlert* alert) override;
	// Rings the terminal's bell.
	void beep() override;

	// The windows and alerts, as the headless backend keeps them.
	HeadlessDriver& headless() { return headless_; }

	// Becomes readable when what is shown may have changed; drain it with
	// drain_wakeups().
	int wakeup_fd() const { return wakeup_read_; }
	// Empties the wakeup descriptor.
	void drain_wakeups();
	// Waits up to `timeout` until a window is shown or an alert is open.
	bool wait_for_front(std::chrono::milliseconds timeout);
	// The box of the open alert whose headless block is `block`; false
	// when it has closed.
	bool alert_box(const std::string& block, AlertBox* box);

private:
	void wake();

	TerminalScreen& screen_;
	int wakeup_read_ = -1;
	int wakeup_write_ = -1;
	std::atomic<bool> changed_views_{false};
	HeadlessDriver headless_;
};

} // namespace wellkit

#endif
