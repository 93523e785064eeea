// BAlert: a window with a message and up to three buttons.
//
// Go shows it and blocks the calling thread, whichever it is (a window's
// thread or a program's main thread), until the user presses a button; it
// then deletes the alert and returns the button's index. A window whose
// thread waits in Go handles no other message meanwhile.
#ifndef _ALERT_H
#define _ALERT_H

#include <InterfaceDefs.h>
#include <Window.h>

#include <vector>

class BButton;
class BTextView;

class BAlert : public BWindow {
public:
	// `title` may be NULL (no title). Buttons whose label is NULL are left
	// out, and so are those after them.
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = NULL,
	       const char* button2 = NULL, button_width width = B_WIDTH_AS_USUAL,
	       alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	// Blocks until a button is pressed, deletes the alert and returns the
	// button's index (0 for the first). An alert without buttons returns -1
	// at once and is deleted.
	int32 Go();

	int32 CountButtons() const;
	// The button at `index`, or NULL.
	BButton* ButtonAt(int32 index) const;
	// The view holding the alert's message.
	BTextView* TextView() const;
	alert_type AlertType() const;
	button_width ButtonWidth() const;

private:
	std::vector<BButton*> fButtons;
	BTextView* fTextView;
	alert_type fAlertType;
	button_width fButtonWidth;
};

#endif
