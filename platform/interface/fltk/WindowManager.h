// What the backend reads from the window manager through the X display
// FLTK has opened: whether one runs, the frame extents it publishes for a
// window (_NET_FRAME_EXTENTS), the work area it leaves on a screen
// (_NET_WORKAREA of the current desktop) and the notice that a window's
// extents changed. A property that is missing, malformed or out of range
// reads as not published.
//
// Threads: UI thread only, with the display open.
#ifndef WELLKIT_FLTK_WINDOW_MANAGER_H
#define WELLKIT_FLTK_WINDOW_MANAGER_H

#include "Placement.h"
#include "Snapshot.h"

#include <X11/Xlib.h>

namespace wellkit {

// Whether a window manager runs: it is the one client that redirects the
// root window's children.
bool window_manager_runs();

// The window manager's extents of `window`, when it has published them and
// each side lies within 0 to 1000 pixels; false (and *out untouched)
// otherwise.
bool published_extents(Window window, FrameExtents* out);

// The extents a window manager last published for a window of this
// process, for the callers to keep up to date; until one has, a guess at a
// common title bar and border.
FrameExtents& known_extents();

// The work area on the screen nearest to (x, y): that screen, cut to the
// window manager's work area of the current desktop when it has one that
// overlaps it.
PixelRect work_area_at(int x, int y);

// Whether `event` tells of new frame extents of the window it names.
bool is_extents_change(const XEvent& event);

} // namespace wellkit

#endif
