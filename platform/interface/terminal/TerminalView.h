// A window as a user at a terminal reads it:
//
//   Attribute Copy
//     File:        notes.txt
//     0 [ ]  Comment: hello  (attr 0, read-only)
//     1 [x]  Keywords: a b  (attr 1)
//     buttons: [About] [Invert Selection] [Cancel] [Copy]
//
// The title comes first, then one line a row: the views whose frames share
// a top edge (in the window's coordinates), check boxes first, then the
// others from left to right. Check boxes are numbered in tree order; a check
// box narrower than kLabelledBoxWidth shows no label, as its label would
// not fit beside the box on screen. A text control shows its label, its
// text and the name and index that "type" and "enter" take. Buttons are
// listed on the last line in tree order, disabled ones marked "(off)".
// Line ends and tabs in texts are shown as \n and \t. Views without text
// of their own (plain views) show nothing; their children do.
#ifndef WELLKIT_TERMINAL_VIEW_H
#define WELLKIT_TERMINAL_VIEW_H

#include <SupportDefs.h>

#include <string>
#include <vector>

class BWindow;

namespace wellkit {

inline constexpr float kLabelledBoxWidth = 30;

// Where the input language reaches a view: its name and its index among
// the window's views of that name, in tree order.
struct ViewRef {
	std::string name;
	int32 index;
};

// The controls a short form can reach, as last shown.
struct ShownControls {
	// Check boxes in the order of their numbers.
	std::vector<ViewRef> boxes;
	struct Button {
		std::string label;
		ViewRef ref;
	};
	std::vector<Button> buttons;
};

// The text above for `window` (the caller holds its lock); fills
// `controls` with what it numbered and listed.
std::string render_window(BWindow* window, ShownControls* controls);

} // namespace wellkit

#endif
