// What the FLTK backend copies out of a window and its views, under the
// window's lock, for the UI thread to show. Plain values only: the UI
// thread never touches a kit object.
//
// Pixel mapping: the kit's rectangles are inclusive, so a frame whose
// right edge is `left + w` covers w + 1 pixel columns. A window with the
// frame (0, 0, 380, 170) is a 381 x 171 pixel X window at the screen's
// origin, and a view with the frame (10, 40, 330, 60) covers the columns
// 10 to 330 and the rows 40 to 60 of its window.
#ifndef WELLKIT_FLTK_SNAPSHOT_H
#define WELLKIT_FLTK_SNAPSHOT_H

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wellkit {

// A rectangle of whole pixels: the left-top pixel and the number of
// columns and rows covered.
struct PixelRect {
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;

	bool operator==(const PixelRect& o) const
	{
		return x == o.x && y == o.y && w == o.w && h == o.h;
	}
	bool operator!=(const PixelRect& o) const { return !(*this == o); }
};

// The pixels an inclusive rectangle covers. Edges are rounded to the
// nearest pixel and held far beyond any screen (see saturated_pixel); an
// invalid rectangle (right left of left) covers none.
PixelRect pixels_of(const BRect& frame);

enum class ViewKind {
	kPlain,      // a BView of no kind below: a box filled with its colour
	kStringView, // one line of text
	kTextControl,
	kCheckBox,
	kButton,
	kTextView,
};

struct ViewSnapshot {
	uint64_t id = 0;
	// 0 for a view added to the window itself.
	uint64_t parent = 0;
	ViewKind kind = ViewKind::kPlain;
	// The frame in the window's coordinates.
	PixelRect frame;
	rgb_color color = {216, 216, 216, 255};
	bool navigable = false;
	bool enabled = true;
	int32 value = 0;
	// A control's label.
	std::string label;
	// The text of a string view, a text control or a text view.
	std::string text;
	// A text control's divider, in pixels from its left edge.
	int divider = 0;
};

struct WindowSnapshot {
	uint64_t id = 0;
	std::string title;
	// The content area on the screen.
	PixelRect frame;
	bool visible = false;
	bool resizable = false;
	// Every view of the window, parents before their children, siblings in
	// the order they were added (the keyboard navigation order).
	std::vector<ViewSnapshot> views;
};

// What an alert shows. Buttons are left to right.
struct AlertSnapshot {
	std::string title;
	std::string text;
	std::vector<std::string> buttons;
	int32 button_width = 0; // a button_width value
	int32 type = 0;         // an alert_type value
};

} // namespace wellkit

#endif
