// The placement arithmetic of kit windows on the work area.
#include "Placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wellkit {

namespace {

// Far beyond any screen, and small enough that adding any two of them or
// a size stays within an int.
constexpr double kFarthest = 1 << 28;

// The start of a span of `length` on [low, low + room), moved as little as
// possible from `start`; a span longer than the room starts at `low`.
int64_t fit_span(int64_t start, int64_t length, int64_t low, int64_t room)
{
	int64_t highest = low + room - length;
	return std::max(low, std::min(start, highest));
}

} // namespace

int saturated_pixel(double coordinate)
{
	if (std::isnan(coordinate))
		return 0;
	return static_cast<int>(std::lround(std::clamp(coordinate, -kFarthest, kFarthest)));
}

Placement place_window(const PixelRect& content, const FrameExtents& extents,
                       const PixelRect& work_area, int scrollbar)
{
	Placement p;
	const int64_t room_w =
	    std::max<int64_t>(1, int64_t{work_area.w} - extents.left - extents.right);
	const int64_t room_h =
	    std::max<int64_t>(1, int64_t{work_area.h} - extents.top - extents.bottom);
	const int64_t w = std::max(content.w, 1);
	const int64_t h = std::max(content.h, 1);
	p.scroll_x = w > room_w;
	p.scroll_y = h > room_h;
	// One bar takes room the other direction may then lack.
	if (p.scroll_y && !p.scroll_x && w + scrollbar > room_w)
		p.scroll_x = true;
	if (p.scroll_x && !p.scroll_y && h + scrollbar > room_h)
		p.scroll_y = true;
	const int64_t shown_w = std::min(w + (p.scroll_y ? scrollbar : 0), room_w);
	const int64_t shown_h = std::min(h + (p.scroll_x ? scrollbar : 0), room_h);

	const int64_t outer_w = shown_w + extents.left + extents.right;
	const int64_t outer_h = shown_h + extents.top + extents.bottom;
	const int64_t outer_x =
	    fit_span(int64_t{content.x} - extents.left, outer_w, work_area.x, work_area.w);
	const int64_t outer_y =
	    fit_span(int64_t{content.y} - extents.top, outer_h, work_area.y, work_area.h);
	p.visible.x = static_cast<int>(outer_x + extents.left);
	p.visible.y = static_cast<int>(outer_y + extents.top);
	p.visible.w = static_cast<int>(shown_w);
	p.visible.h = static_cast<int>(shown_h);
	return p;
}

} // namespace wellkit
