// The backend of the Interface Kit: what shows windows to a user and takes
// the user's actions. The kit reports changes to it; the backend answers by
// drawing (or recording) them and feeds user input back through
// UserInput.h. One backend serves the whole process.
//
// Threads: the kit calls every window and view operation with the window
// locked (from the window's thread, or from a thread that holds the lock),
// so the backend may read the window and its views during the call but must
// not keep pointers to them past window_destroyed / view_removed.
// run_alert is called on the thread that runs BAlert::Go and blocks it.
#ifndef _UI_DRIVER_H
#define _UI_DRIVER_H

#include <SupportDefs.h>

#include <memory>

class BAlert;
class BView;
class BWindow;

namespace wellkit {

class UiDriver {
public:
	virtual ~UiDriver();

	// A window was built (hidden). Any thread.
	virtual void window_created(BWindow* window) = 0;
	// The window became visible, or hidden again.
	virtual void window_shown(BWindow* window) = 0;
	virtual void window_hidden(BWindow* window) = 0;
	// Its title or frame changed.
	virtual void window_changed(BWindow* window) = 0;
	// It is being deleted; its views are still there. Called on the
	// window's thread when it quit, or by its owner when it never ran.
	virtual void window_destroyed(BWindow* window) = 0;

	// A view joined a window, or its frame, label, text, value, enabled
	// state or colour changed.
	virtual void view_changed(BView* view) = 0;
	// A view (and its subtree) is about to leave its window.
	virtual void view_removed(BView* view) = 0;
	// The window's thread finished one message: what was reported since
	// the last flush is one consistent update, for a backend that draws on
	// a thread of its own to pick up.
	virtual void flush(BWindow* window) = 0;

	// Shows `alert` and blocks the calling thread until a button is
	// pressed; returns that button's index, in [0, alert->CountButtons()).
	virtual int32 run_alert(BAlert* alert) = 0;

	virtual void beep() = 0;
};

// The process's backend, chosen on first use (BackendChoice.cpp) and never
// destroyed, so that threads still running at exit may use it.
UiDriver& ui_driver();

// Makes the backend the environment asks for: WELLKIT_UI=headless gives the
// headless one; WELLKIT_UI=fltk, or no WELLKIT_UI with DISPLAY set, gives
// the FLTK one when it is built in; WELLKIT_UI=terminal the terminal one.
// With no WELLKIT_UI and no FLTK backend to be had, a process whose
// standard input is a terminal, whose standard output or standard error is
// one, and that has no WELLKIT_INPUT gets the terminal one; anything else
// the headless one.
std::unique_ptr<UiDriver> make_ui_driver();

// The factories of the backends built into the platform library. The FLTK
// backend is a module loaded by make_ui_driver (see BackendChoice.cpp).
std::unique_ptr<UiDriver> make_headless_driver();
std::unique_ptr<UiDriver> make_terminal_driver();

} // namespace wellkit

#endif
