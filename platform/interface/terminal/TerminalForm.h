// A window as a text form on the terminal. A snapshot (taken on the
// window's thread) copies what the form shows of each view; drawing it
// needs no window:
//
//   Attribute Copy
//   --------------------------------------------------------
//     File:        notes.txt
//     Comment      [hello                          ]  [ ]
//     Keywords     [a b                            ]  [x]
//     < About >          < Invert Selection > < Cancel > < Copy >
//
// The title stands on top. Views whose frames share a band of the window's
// height (the first view of a band gives its top and bottom; a view whose
// vertical middle lies inside joins it) stand on one line, in the order of
// their left edges, at columns that follow their left edges (a cell is
// kCellWidth pixels, more when the window is wider than the terminal). A
// band too wide for the terminal has its views one blank apart, going on
// on the next line; lines that do not fit scroll to keep the focused
// control in view.
// A string view or text view shows its text; a text control its label and
// a bracketed field; a check box [ ] or [x], with its label when the box is
// wide enough to hold it (kLabelledBoxWidth); a button < Label >. Disabled
// controls are dim; the focused one is in reverse video, with the cursor
// on it. Plain views show nothing; their children do. The last line lists
// the keys.
#ifndef WELLKIT_TERMINAL_FORM_H
#define WELLKIT_TERMINAL_FORM_H

#include "LineEditor.h"
#include "ScreenBuffer.h"

#include <SupportDefs.h>

#include <string>
#include <vector>

class BView;
class BWindow;

namespace wellkit {

inline constexpr float kCellWidth = 7;
inline constexpr float kLabelledBoxWidth = 30;

struct FormItem {
	enum class Kind { kText, kTextControl, kCheckBox, kButton };
	Kind kind;
	// The view's address: an identity to find it again on the window's
	// thread (find_form_view), never used as a pointer elsewhere.
	const void* view;
	std::string label;
	std::string text;
	int32 value;
	bool enabled;
	// Reached by Tab: an enabled control made with B_NAVIGABLE.
	bool navigable;
	// The frame in the window's coordinates, and the text control's divider.
	float left, top, right, bottom, divider;
};

struct Form {
	const void* window = nullptr;
	std::string title;
	float width = 0;
	// In tree order.
	std::vector<FormItem> items;
};

// The form of `window` now; the caller holds its lock.
Form snapshot_form(BWindow* window);
// The view of `window` whose address is `view`, or NULL when it has left
// the window. The caller holds the window's lock.
BView* find_form_view(BWindow* window, const void* view);

// Draws `form` over the whole of `screen`. `focus` is the focused item's
// view (NULL for none); `editor` holds the focused text control's text and
// cursor.
void draw_form(const Form& form, const void* focus, const LineEditor& editor, ScreenBuffer& screen);

} // namespace wellkit

#endif
