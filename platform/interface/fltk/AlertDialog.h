// A modal alert on the screen, drawn at the display's scale: the alert
// type's icon at the left, the message beside it, the buttons left to
// right along the bottom edge, the last one the default, which has the
// focus at first. Enter (or keypad Enter) and Space press the button in
// focus, Escape the first; a click presses the button under it. The
// window manager's close box does nothing: an alert is answered by a
// button.
//
// Threads: UI thread only.
#ifndef WELLKIT_FLTK_ALERT_DIALOG_H
#define WELLKIT_FLTK_ALERT_DIALOG_H

#include "Snapshot.h"

#include <functional>
#include <memory>

namespace wellkit {

class AlertDialog {
public:
	// Shows the alert centred near the top of the screen. `answered` is
	// called once, with the index of the button pressed; the dialog hides
	// itself then and may be deleted from within the call.
	AlertDialog(const AlertSnapshot& alert, std::function<void(int32)> answered);
	~AlertDialog();
	AlertDialog(const AlertDialog&) = delete;
	AlertDialog& operator=(const AlertDialog&) = delete;

private:
	class Frame;
	std::unique_ptr<Frame> frame_;
};

} // namespace wellkit

#endif
