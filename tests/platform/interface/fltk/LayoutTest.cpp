// The on-screen backend's arithmetic, without a display: where a window
// goes on the work area under a window manager's frame, when it scrolls,
// how a label is cut to its width, and the scale it draws at.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "DisplayScale.h"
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

TEST(DisplayScale, TheFirstSettingThatGivesAScaleWins)
{
	struct Case {
		const char* title;
		const char* wellkit;
		const char* gdk;
		const char* qt;
		const char* dpi;
		double factor;
		bool warned;
	};
	const Case cases[] = {
	    {"nothing set", nullptr, nullptr, nullptr, nullptr, 1, false},
	    {"Xft.dpi of a desktop at scale 2", nullptr, nullptr, nullptr, "192", 2, false},
	    {"Xft.dpi of a text scale of 1.25", nullptr, nullptr, nullptr, "120", 1.25, false},
	    {"Xft.dpi as a decimal", nullptr, nullptr, nullptr, "144.0", 1.5, false},
	    {"Xft.dpi below 96 draws smaller", nullptr, nullptr, nullptr, "72", 0.75, false},
	    {"an Xft.dpi that is no number", nullptr, nullptr, nullptr, "high", 1, false},
	    {"an Xft.dpi of 0", nullptr, nullptr, nullptr, "0", 1, false},
	    {"an Xft.dpi beyond the largest scale is held to it", nullptr, nullptr, nullptr, "960", 4,
	     false},
	    {"GDK_SCALE beside the Xft.dpi its desktop set: one doubling, not two", nullptr, "2",
	     nullptr, "192", 2, false},
	    {"GDK_SCALE=1 wins over Xft.dpi", nullptr, "1", nullptr, "192", 1, false},
	    {"GDK_SCALE is a whole number: 1.5 is passed over", nullptr, "1.5", nullptr, "192", 2,
	     false},
	    {"GDK_SCALE=0 is passed over", nullptr, "0", nullptr, nullptr, 1, false},
	    {"GDK_SCALE before QT_SCALE_FACTOR", nullptr, "2", "3", nullptr, 2, false},
	    {"QT_SCALE_FACTOR may be a fraction", nullptr, nullptr, "1.5", "192", 1.5, false},
	    {"a QT_SCALE_FACTOR of no number is passed over", nullptr, nullptr, "big", "192", 2, false},
	    {"WELLKIT_SCALE wins over everything", "1", "2", "2", "192", 1, false},
	    {"WELLKIT_SCALE at the small end", "0.5", nullptr, nullptr, nullptr, 0.5, false},
	    {"WELLKIT_SCALE at the large end, spaces around it", " 4 ", nullptr, nullptr, nullptr, 4,
	     false},
	    {"WELLKIT_SCALE below the range", "0.4", nullptr, nullptr, "192", 2, true},
	    {"WELLKIT_SCALE above the range", "5", nullptr, nullptr, nullptr, 1, true},
	    {"WELLKIT_SCALE of no number", "big", "2", nullptr, nullptr, 2, true},
	    {"WELLKIT_SCALE with a unit", "2x", nullptr, nullptr, nullptr, 1, true},
	    {"WELLKIT_SCALE with a decimal comma", "1,5", nullptr, nullptr, nullptr, 1, true},
	    {"WELLKIT_SCALE empty", "", nullptr, nullptr, nullptr, 1, true},
	    {"WELLKIT_SCALE infinite", "inf", nullptr, nullptr, nullptr, 1, true},
	    {"WELLKIT_SCALE not a number", "nan", nullptr, nullptr, nullptr, 1, true},
	    {"WELLKIT_SCALE in hex", "0x2", nullptr, nullptr, nullptr, 1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		ScaleSources sources;
		sources.wellkit_scale = c.wellkit;
		sources.gdk_scale = c.gdk;
		sources.qt_scale_factor = c.qt;
		sources.xft_dpi = c.dpi;
		ScaleChoice choice = choose_scale(sources);
		EXPECT_DOUBLE_EQ(choice.factor, c.factor);
		EXPECT_EQ(!choice.warning.empty(), c.warned) << choice.warning;
	}
}

TEST(DisplayScale, TheWarningNamesTheValueOnOneLineAndWhatIsUsedInstead)
{
	ScaleSources sources;
	sources.wellkit_scale = "two\n\x1b[31m";
	sources.xft_dpi = "192";
	EXPECT_EQ(choose_scale(sources).warning,
	          "WELLKIT_SCALE \"two\\n\\x1b[31m\" is not a scale (a number from 0.5 to 4, such as 2 "
	          "or 1.5); drawing at the desktop's scale, 2");
}

TEST(DisplayScale, FramesMeetOnTheScreenAsInTheKitAndPositionsComeBack)
{
	struct Case {
		double factor;
		PixelRect kit;
		std::string device;
	};
	const Case cases[] = {
	    {1, {10, 40, 321, 21}, "10,40 321x21"},
	    {2, {10, 40, 321, 21}, "20,80 642x42"},
	    // Both edges rounded: 15 to 496.25 and 60 to 91.25.
	    {1.25, {12, 48, 385, 25}, "15,60 481x31"},
	    {1.5, {0, 0, 381, 171}, "0,0 572x257"},
	    {0.5, {11, 11, 21, 21}, "6,6 10x10"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.factor);
		EXPECT_EQ(rect(DisplayScale(c.factor).to_device(c.kit)), c.device);
	}
	// Side by side in the kit (the text control ends where its check box's
	// gap begins): side by side on the screen, at any scale.
	for (double factor : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
		SCOPED_TRACE(factor);
		const DisplayScale scale(factor);
		const PixelRect left = scale.to_device({10, 40, 321, 21});
		const PixelRect right = scale.to_device({331, 40, 9, 21});
		EXPECT_EQ(left.x + left.w, right.x);
		for (int kit : {-300, -1, 0, 1, 299, 300, 301, 1279})
			EXPECT_EQ(scale.to_kit(scale.to_device(kit)), kit) << kit;
	}
	EXPECT_EQ(DisplayScale(2).length(12), 24);
	EXPECT_EQ(DisplayScale(0.5).length(1), 1);
	EXPECT_EQ(DisplayScale(0.5).length(0), 0);
	// Far positions stay within the range every sum fits in.
	EXPECT_EQ(DisplayScale(4).to_device(1 << 28), saturated_pixel(1e30));
	EXPECT_EQ(DisplayScale(4).to_device(-(1 << 28)), saturated_pixel(-1e30));
}

} // namespace
} // namespace wellkit
