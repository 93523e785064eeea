// The on-screen backend's arithmetic, without a display: where a window
// goes on the work area under a window manager's frame, when it scrolls,
// and how a label is cut to its width.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FitText.h"
#include "Placement.h"

namespace wellkit {
namespace {

std::string rect(const PixelRect& r)
{
	return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
	       std::to_string(r.h);
}

TEST(Placement, TheFrameAndTheTopLeftStayOnTheWorkArea)
{
	const FrameExtents none;
	const FrameExtents openbox = {1, 1, 20, 1};
	const PixelRect screen = {0, 0, 1024, 768};
	// A panel along the top and one along the left.
	const PixelRect paneled = {40, 30, 984, 738};
	struct Case {
		const char* title;
		PixelRect frame;
		FrameExtents extents;
		PixelRect work;
		std::string visible;
		bool scroll_x;
		bool scroll_y;
	};
	const Case cases[] = {
	    {"no frame at the origin stays",
	     {0, 0, 381, 171},
	     none,
	     screen,
	     "0,0 381x171",
	     false,
	     false},
	    {"the title bar comes down onto the screen",
	     {0, 0, 381, 171},
	     openbox,
	     screen,
	     "1,20 381x171",
	     false,
	     false},
	    {"a window that fits keeps its place",
	     {300, 200, 381, 171},
	     openbox,
	     screen,
	     "300,200 381x171",
	     false,
	     false},
	    {"off the right and bottom comes back whole",
	     {5000, 5000, 381, 171},
	     openbox,
	     screen,
	     "642,596 381x171",
	     false,
	     false},
	    {"above and left comes back whole",
	     {-400, -300, 381, 171},
	     openbox,
	     screen,
	     "1,20 381x171",
	     false,
	     false},
	    {"a half-off window comes fully on",
	     {900, 700, 381, 171},
	     none,
	     screen,
	     "643,597 381x171",
	     false,
	     false},
	    {"the panels are kept clear",
	     {0, 0, 381, 171},
	     openbox,
	     paneled,
	     "41,50 381x171",
	     false,
	     false},
	    {"a tall window scrolls down, with a bar beside its width",
	     {0, 0, 381, 1431},
	     openbox,
	     screen,
	     "1,20 397x747",
	     false,
	     true},
	    {"a wide window scrolls across",
	     {0, 0, 2000, 171},
	     none,
	     screen,
	     "0,0 1024x187",
	     true,
	     false},
	    {"the bar of a tall window that just fits across needs a second bar",
	     {0, 0, 1020, 2000},
	     none,
	     screen,
	     "0,0 1024x768",
	     true,
	     true},
	    {"a window exactly the screen's size does not scroll",
	     {0, 0, 1024, 768},
	     none,
	     screen,
	     "0,0 1024x768",
	     false,
	     false},
	    {"a tall window far away comes to the top",
	     {300, 90000, 381, 1431},
	     openbox,
	     screen,
	     "300,20 397x747",
	     false,
	     true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		Placement p = place_window(c.frame, c.extents, c.work, 16);
		EXPECT_EQ(rect(p.visible), c.visible);
		EXPECT_EQ(p.scroll_x, c.scroll_x);
		EXPECT_EQ(p.scroll_y, c.scroll_y);
	}
}

TEST(Placement, FarAndInvalidCoordinatesBecomeUsablePixels)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	EXPECT_EQ(saturated_pixel(12.4), 12);
	EXPECT_EQ(saturated_pixel(-12.6), -13);
	EXPECT_EQ(saturated_pixel(nan), 0);
	for (double far : {3e9, 1e30, inf}) {
		SCOPED_TRACE(far);
		int high = saturated_pixel(far);
		int low = saturated_pixel(-far);
		EXPECT_GT(high, 1 << 20);
		EXPECT_LT(low, -(1 << 20));
		// Sums of such coordinates and sizes stay ints.
		Placement p = place_window({high, low, 381, 171}, {1, 1, 20, 1}, {0, 0, 1024, 768}, 16);
		EXPECT_EQ(rect(p.visible), "642,20 381x171");
	}
}

// Every character is 6 pixels wide and the ellipsis 9, as if measured.
int fixed_width(const std::string& text)
{
	int width = 0;
	for (size_t i = 0; i < text.size();) {
		if (text.compare(i, 3, kEllipsis) == 0) {
			width += 9;
			i += 3;
			continue;
		}
		unsigned char byte = static_cast<unsigned char>(text[i]);
		size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
		width += 6;
		i += length;
	}
	return width;
}

TEST(FitText, WholeCharactersAndAnEllipsisInTheRoomThereIs)
{
	const std::string e = kEllipsis;
	struct Case {
		const char* title;
		std::string text;
		int room;
		std::string shown;
		bool cut;
	};
	const Case cases[] = {
	    {"fits", "Title", 30, "Title", false},
	    {"exactly fits", "Title", 30, "Title", false},
	    {"one pixel short", "Title", 29, "Tit" + e, true},
	    {"a long name", "dublincore.title", 70, "dublincore" + e, true},
	    {"room for the ellipsis only", "bbb", 9, e, true},
	    {"no room even for the ellipsis: nothing, no stray letter", "bbb", 5, "", true},
	    {"no room at all", "bbb", 0, "", true},
	    {"empty", "", 0, "", false},
	    {"a line end shows as the terminal form shows it", "a\nb", 30, "a\\nb", false},
	    {"a tab and a control character", "a\tb\x01", 60, "a\\tb?", false},
	    {"a line end is never split", "ab\ncd", 6 * 3 + 9, "ab\\" + e, true},
	    {"a character of several bytes is kept whole", "\xc3\xa9t\xc3\xa9s", 6 * 2 + 9,
	     "\xc3\xa9t" + e, true},
	    {"an invalid byte shows as ?", "a\xff", 60, "a?", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		FittedText fitted = fit_text(c.text, c.room, fixed_width);
		EXPECT_EQ(fitted.shown, c.shown);
		EXPECT_EQ(fitted.cut, c.cut);
		EXPECT_LE(fixed_width(fitted.shown), std::max(c.room, 0));
	}
}

} // namespace
} // namespace wellkit
