// Where a kit window goes on a desktop: the content area at the kit's
// frame, moved as little as needed so that the window manager's frame
// (title bar and close box included) and the window's top-left part lie
// on the work area, and shrunk to a scrolling view when the whole window
// does not fit there. Plain arithmetic, no display: the callers read the
// work area and the frame extents.
#ifndef WELLKIT_FLTK_PLACEMENT_H
#define WELLKIT_FLTK_PLACEMENT_H

#include "Snapshot.h"

namespace wellkit {

// What a window manager adds around a window's content, in pixels
// (_NET_FRAME_EXTENTS order aside: named sides).
struct FrameExtents {
	int left = 0;
	int right = 0;
	int top = 0;
	int bottom = 0;

	bool operator==(const FrameExtents& o) const
	{
		return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
	}
	bool operator!=(const FrameExtents& o) const { return !(*this == o); }
};

// The content area to give the X window (its position and visible size)
// for the kit frame `content` (position and full size). When the content
// is wider or taller than what the work area leaves inside the extents,
// the visible size is cut to fit and `scroll_x` / `scroll_y` tell which
// scroll bars (each `scrollbar` pixels thick) the view needs; the bars
// are part of the visible size. A window that fits keeps its size and,
// when it already lies on the work area, its place.
struct Placement {
	PixelRect visible;
	bool scroll_x = false;
	bool scroll_y = false;
};
Placement place_window(const PixelRect& content, const FrameExtents& extents,
                       const PixelRect& work_area, int scrollbar);

// The position a kit frame coordinate becomes: rounded to the nearest
// pixel and held within a range where every sum of positions and sizes
// stays an int. NaN becomes 0.
int saturated_pixel(double coordinate);

} // namespace wellkit

#endif
