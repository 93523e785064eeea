// The raised and sunken boxes, drawn ring by ring.
#include "ScaledBoxes.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <string>

namespace wellkit {

namespace {

// FLTK's own edges, outermost ring first, each ring as fl_frame2 takes it:
// the grey levels ('A' black to 'X' white) of its bottom, right, top and
// left sides.
constexpr const char* kRaisedRings[] = {"AAWW", "MMTT"};
constexpr const char* kSunkenRings[] = {"WWMM", "PPAA"};

// The rings at the scale: each of FLTK's drawn `thickness` times.
std::string g_raised;
std::string g_sunken;
int g_edge = 2;

std::string thickened(const char* const (&rings)[2], int thickness)
{
	std::string out;
	for (const char* ring : rings) {
		for (int i = 0; i < thickness; ++i)
			out += ring;
	}
	return out;
}

void draw_rings(const std::string& rings, int x, int y, int w, int h, Fl_Color color)
{
	// Greyed out as FLTK's own boxes are when the widget is inactive.
	Fl::set_box_color(color);
	fl_rectf(x + g_edge, y + g_edge, w - 2 * g_edge, h - 2 * g_edge);
	fl_frame2(rings.c_str(), x, y, w, h);
}

void draw_raised(int x, int y, int w, int h, Fl_Color color)
{
	draw_rings(g_raised, x, y, w, h, color);
}

void draw_sunken(int x, int y, int w, int h, Fl_Color color)
{
	draw_rings(g_sunken, x, y, w, h, color);
}

} // namespace

void use_scaled_boxes(const DisplayScale& scale)
{
	// Whole pixels only: a ring cannot be drawn half.
	const int thickness = std::max(1, static_cast<int>(std::lround(scale.factor())));
	g_raised = thickened(kRaisedRings, thickness);
	g_sunken = thickened(kSunkenRings, thickness);
	g_edge = 2 * thickness;
	const auto edge = static_cast<uchar>(g_edge);
	const auto both = static_cast<uchar>(2 * g_edge);
	Fl::set_boxtype(kRaisedBox, draw_raised, edge, edge, both, both);
	Fl::set_boxtype(kSunkenBox, draw_sunken, edge, edge, both, both);
}

} // namespace wellkit
