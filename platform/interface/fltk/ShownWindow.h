// One kit window on the screen: a top-level FLTK window whose content area
// is the kit window's frame, with one FLTK widget (or a small group of
// them) for each view, drawn at the view's frame.
//
// The kit stays the owner of every state: a click on a check box does not
// flip the box here but asks the kit to, and the box shows what the kit's
// next snapshot says. Typing is the exception the user sees at once; the
// edited text is sent to the kit keystroke by keystroke.
//
// The window goes where the kit's frame says, moved as little as needed to
// keep the window manager's frame and the window's top-left part on the
// work area (see Placement.h); a window larger than the work area shows
// its content in a scrolling area that fits. The kit hears of the place
// the window really has, as of a move by the user, so that its frame is
// the window's; the kit's frame keeps its full size.
//
// Everything is drawn at the display's scale (DisplayScale.h): the views'
// frames, the fonts, the edges (ScaledBoxes.h), the check boxes and the
// fields' insets. The kit's frames and
// the positions told to it stay in its own pixels, and a key press on a
// focused button (Space, Enter or keypad Enter) clicks it.
//
// Threads: UI thread only.
#ifndef WELLKIT_FLTK_SHOWN_WINDOW_H
#define WELLKIT_FLTK_SHOWN_WINDOW_H

#include "Placement.h"
#include "Screen.h"
#include "Snapshot.h"

#include <map>
#include <memory>
#include <string>

class Fl_Widget;

namespace wellkit {

class ShownWindow {
public:
	ShownWindow(uint64_t id, InputSink* sink);
	// Hides the window and deletes its widgets.
	~ShownWindow();
	ShownWindow(const ShownWindow&) = delete;
	ShownWindow& operator=(const ShownWindow&) = delete;

	void apply(const WindowSnapshot& snapshot);
	// The kit has taken one edit of the text control `view` and now holds
	// `kit_text`.
	void edit_done(uint64_t view, const std::string& kit_text);

	uint64_t id() const { return id_; }
	// The X window, or 0 while the window is not shown.
	unsigned long xid() const;
	bool shown() const;
	void redraw_now();
	// The window manager has published new frame extents for the window.
	void extents_changed();
	// The window is where it was put (or the window manager has had its
	// time to put it there) and its frame extents are known: what the
	// screen shows of it is final.
	bool settled() const;

private:
	class Frame;
	struct Mirror;

	void make_widget(const ViewSnapshot& view, Mirror* mirror);
	void update_widget(const ViewSnapshot& view, Mirror* mirror);
	void remove_missing(const WindowSnapshot& snapshot);
	// Puts the window where the kit asked, fitted to the work area.
	void place();
	static void placing_over(void* self);
	// Before each wait for events: scrolls a focus that moved into view.
	static void check_focus(void* self);
	// The X window's content is now at (x, y).
	void configured(int x, int y);
	// Tells the kit the window's content is at (x, y) on the screen, in
	// device pixels, when it does not know.
	void report_position(int x, int y);
	static void on_click(Fl_Widget* widget, void* mirror);
	void deliver(UserAction::Kind kind, uint64_t view, std::string text = std::string());

	uint64_t id_;
	InputSink* sink_;
	std::unique_ptr<Frame> frame_;
	// The kit's frame as it is known here, and where the kit last asked
	// the window to be, in the kit's pixels.
	PixelRect applied_;
	int requested_x_ = 0;
	int requested_y_ = 0;
	// Where the kit knows the window's content to be, in device pixels:
	// the place it asked for, or the last one reported to it. Compared on
	// the screen, so that a place the kit's pixels cannot hold exactly (at
	// a scale below 1) is reported once.
	int at_x_ = 0;
	int at_y_ = 0;
	bool first_ = true;
	// Where the window was put (in device pixels) and with which extents.
	PixelRect placed_;
	FrameExtents placed_with_;
	// A move was asked of the window manager and has not been seen done.
	bool placing_ = false;
	// The window manager has not yet published the window's extents.
	bool waiting_extents_ = false;
	std::string title_;
	// The focus as check_focus last saw it; only compared, never used.
	const Fl_Widget* last_focus_ = nullptr;
	std::map<uint64_t, std::unique_ptr<Mirror>> mirrors_;
};

// `label` as FLTK shows it literally: '@' (FLTK's symbol escape) doubled,
// and '&' (the shortcut marker of buttons and check boxes) doubled when
// `shortcut_marks` is set.
std::string literal_label(const std::string& label, bool shortcut_marks);

} // namespace wellkit

#endif
