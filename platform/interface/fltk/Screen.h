// The UI thread's side of the FLTK backend: one FLTK window for each kit
// window shown, kept in step with the snapshots the kit side sends, and the
// alerts. What the user does to a window is handed to an InputSink, which
// carries it to the window's own thread.
//
// Threads: everything here runs on the UI thread only.
#ifndef WELLKIT_FLTK_SCREEN_H
#define WELLKIT_FLTK_SCREEN_H

#include "Snapshot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace wellkit {

// One thing the user did to a shown window.
struct UserAction {
	enum class Kind {
		kClick, // on the view `view`
		kType,  // the view's editable text is now `text`
		kEnter, // Enter in the view
		kClose, // the close box
		kMove,  // the window was moved (by a window manager) to x, y
		kPing,  // a test client asks to be told when earlier input is done
	};
	Kind kind = Kind::kClick;
	uint64_t view = 0;
	std::string text;
	int x = 0;
	int y = 0;
	long ping = 0;
};

// Takes user actions off the UI thread. deliver() is called on the UI
// thread and must not block.
class InputSink {
public:
	virtual ~InputSink() = default;
	virtual void deliver(uint64_t window, UserAction action) = 0;
};

class ShownWindow;

class Screen {
public:
	// Chooses the scale every window and alert is drawn at, once for the
	// process (see DisplayScale.h); a WELLKIT_SCALE it cannot use is
	// reported on standard error.
	explicit Screen(InputSink* sink);
	~Screen();
	Screen(const Screen&) = delete;
	Screen& operator=(const Screen&) = delete;

	// Makes, updates or hides the window the snapshot describes.
	void apply(const WindowSnapshot& snapshot);
	// The kit has taken one edit of a text control (see ShownWindow).
	void edit_done(uint64_t window, uint64_t view, const std::string& kit_text);
	// The kit window is gone: its FLTK window goes too.
	void destroy(uint64_t window);

	// Shows a modal alert; `answered` is called on the UI thread with the
	// index of the button pressed, once.
	void show_alert(const AlertSnapshot& alert, std::function<void(int32)> answered);

	// Answers a test client's ping: sets the window's _WELLKIT_PONG
	// property to `ping`, after everything posted before it was shown and
	// once the window is settled where it goes.
	void pong(uint64_t window, long ping);

	// Rings the display's bell.
	void beep();

private:
	static int on_event(int event);
	static int on_system_event(void* event, void* screen);
	static void pong_later(void* pending);
	bool handle_ping();

	struct Alerts;

	InputSink* sink_;
	std::map<uint64_t, std::unique_ptr<ShownWindow>> windows_;
	std::unique_ptr<Alerts> alerts_;
};

} // namespace wellkit

#endif
