// An alert on the terminal: a box in the middle of the screen with the
// title in its top edge, the text (each line end kept, long lines wrapped
// at blanks) and the buttons on the last line, right-aligned, the chosen
// one in reverse video:
//
//   +- Dupwell -----------------------------+
//   | Hi, I'm Dupwell 001.                  |
//   |                                       |
//   | ...                                   |
//   |                                       |
//   |              < Don't move > < Move >  |
//   +---------------------------------------+
//
// A text with more lines than the screen holds is cut, ending in "...", so
// that the buttons stay in view. The last line of the screen lists the
// keys.
#ifndef WELLKIT_ALERT_BOX_H
#define WELLKIT_ALERT_BOX_H

#include "ScreenBuffer.h"

#include <string>
#include <vector>

class BAlert;

namespace wellkit {

struct AlertBox {
	std::string title;
	std::string text;
	std::vector<std::string> buttons;

	// What `alert` shows; called on the thread that runs it.
	static AlertBox of(BAlert* alert);
	// The button whose label starts with `letter` (in any case), first
	// from the left; -1 for none.
	int button_for_letter(const std::string& letter) const;
	// Draws the box over `screen`, with button `chosen` marked.
	void draw(int chosen, ScreenBuffer& screen) const;
};

} // namespace wellkit

#endif
