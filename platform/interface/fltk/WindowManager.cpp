// The window manager's published properties, read through Xlib.
#include "WindowManager.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace wellkit {

namespace {

// CARDINALs of a window's property, or none.
std::vector<long> cardinals(Window window, const char* name)
{
	std::vector<long> out;
	Atom atom = XInternAtom(fl_display, name, False);
	Atom type;
	int format;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	if (XGetWindowProperty(fl_display, window, atom, 0, 1024, False, XA_CARDINAL, &type, &format,
	                       &count, &after, &data) == Success &&
	    data != nullptr && format == 32) {
		// Xlib hands out format 32 items as an array of long, even where long has 64 bits, so they
		// are read as long and not as 32-bit integers.
		const long* values = reinterpret_cast<const long*>(data);
		out.assign(values, values + count);
	}
	// A property of another type or format can still come with a buffer, so freeing it depends on
	// the pointer alone.
	if (data != nullptr)
		XFree(data);
	return out;
}

} // namespace

bool window_manager_runs()
{
	XWindowAttributes root;
	if (XGetWindowAttributes(fl_display, RootWindow(fl_display, fl_screen), &root) == 0)
		return false;
	return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool published_extents(Window window, FrameExtents* out)
{
	// The property lists left, right, top, bottom. All four are checked before *out is written.
	std::vector<long> v = cardinals(window, "_NET_FRAME_EXTENTS");
	if (v.size() < 4)
		return false;
	for (size_t i = 0; i < 4; ++i) {
		if (v[i] < 0 || v[i] > 1000)
			return false;
	}
	*out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
	        static_cast<int>(v[3])};
	return true;
}

FrameExtents& known_extents()
{
	static FrameExtents known = {4, 4, 24, 4};
	return known;
}

PixelRect work_area_at(int x, int y)
{
	PixelRect screen;
	Fl::screen_xywh(screen.x, screen.y, screen.w, screen.h, x, y);
	Window root = RootWindow(fl_display, fl_screen);
	std::vector<long> area = cardinals(root, "_NET_WORKAREA");
	std::vector<long> desktop = cardinals(root, "_NET_CURRENT_DESKTOP");
	size_t index = desktop.empty() ? 0 : static_cast<size_t>(std::max(desktop[0], 0L));
	// Each desktop has four values, so desktop 2 needs at least 12. A shorter list falls back to
	// the first desktop's area.
	if (area.size() < 4 * (index + 1))
		index = 0;
	if (area.size() < 4)
		return screen;
	// The two rectangles are intersected by their edges: a screen of 1920 x 1080 at (0, 0) and an
	// area (0, 27, 1920, 1053) give top 27, bottom 1080 and height 1053.
	long left = std::max<long>(screen.x, area[4 * index]);
	long top = std::max<long>(screen.y, area[4 * index + 1]);
	long right = std::min<long>(long{screen.x} + screen.w, area[4 * index] + area[4 * index + 2]);
	long bottom =
	    std::min<long>(long{screen.y} + screen.h, area[4 * index + 1] + area[4 * index + 3]);
	if (right - left < 1 || bottom - top < 1)
		return screen;
	return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
	        static_cast<int>(bottom - top)};
}

bool is_extents_change(const XEvent& event)
{
	// Looked up once, on the first call, so the display must be open by then.
	static const Atom atom = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
	return event.type == PropertyNotify && event.xproperty.atom == atom;
}

} // namespace wellkit
