// How much larger than the platform's pixels the on-screen backend draws:
// the desktop's scale, so that a window on a high-density screen is as
// large to the eye as on a 96-dpi one. The kit's frames, the traces, the
// dump and the saved window position stay in the platform's pixels at
// every scale; only the FLTK side works in the screen's device pixels, and
// converts at its edge both ways (the kit's frames to the screen, the
// window manager's and the user's moves back to the kit).
#ifndef WELLKIT_FLTK_DISPLAY_SCALE_H
#define WELLKIT_FLTK_DISPLAY_SCALE_H

#include "Snapshot.h"

#include <string>

namespace wellkit {

// The scales the backend draws at; a desktop's scale outside them is held
// to the nearer end.
constexpr double kSmallestScale = 0.5;
constexpr double kLargestScale = 4.0;

// What the process found that says how large to draw: each the text of a
// setting, or null when it is not set.
struct ScaleSources {
	const char* wellkit_scale = nullptr;   // WELLKIT_SCALE
	const char* gdk_scale = nullptr;       // GDK_SCALE
	const char* qt_scale_factor = nullptr; // QT_SCALE_FACTOR
	const char* xft_dpi = nullptr;         // the X resource Xft.dpi
};

struct ScaleChoice {
	double factor = 1.0;
	// Why WELLKIT_SCALE was not used, as one line for standard error
	// (without "wellkit: " and the line end), or "".
	std::string warning;
};

// The scale to draw at, from the first of these that gives one:
// - WELLKIT_SCALE: a decimal number from 0.5 to 4 ("2", "1.5"). Any other
//   value is not used, and the warning says so.
// - GDK_SCALE: a whole number from 1 (GTK's own rule: an integer).
// - QT_SCALE_FACTOR: a number above 0 (Qt's rule).
// - Xft.dpi, as the desktop publishes it in the X resources: dpi / 96.
// - else 1.
// A desktop's setting that is not a number of its kind is passed over, as
// its own toolkit would not scale by it either.
//
// The first wins; none multiplies another. A desktop at scale 2 that sets
// GDK_SCALE=2 also sets Xft.dpi to 192 for the programs that scale only
// their fonts, and means one doubling: GNOME publishes its window scale
// with Xft/DPI at that scale times the unscaled DPI (which GTK then uses
// for fonts), and Plasma sets GDK_DPI_SCALE=0.5 beside GDK_SCALE=2 so that
// GTK's fonts are not doubled twice. Here fonts and frames share one
// factor, so GDK_SCALE is taken as the whole of it.
ScaleChoice choose_scale(const ScaleSources& sources);

// The conversion between the kit's pixels and the screen's at one factor.
// Every result is held within saturated_pixel's range.
class DisplayScale {
public:
	explicit DisplayScale(double factor = 1.0) : factor_(factor) {}

	double factor() const { return factor_; }

	// A kit coordinate (on the screen or in a window) on the screen:
	// rounded to the nearest device pixel.
	int to_device(int kit) const;
	// A length not tied to a place (a font size, a margin, a window's
	// size): rounded, and at least 1 when `kit` is positive.
	int length(int kit) const;
	// A view's pixels in its window: both edges are scaled, so that views
	// that meet in the kit's pixels meet on the screen too.
	PixelRect to_device(const PixelRect& kit) const;
	// A device coordinate in the kit's pixels, to the nearest. For factors
	// of 1 and more, to_kit(to_device(k)) is k.
	int to_kit(int device) const;

private:
	double factor_;
};

// The scale of this process's windows and alerts. The UI thread sets it
// once, when the screen is made and before any window is, and reads it;
// other threads use neither.
const DisplayScale& display_scale();
void set_display_scale(const DisplayScale& scale);

} // namespace wellkit

#endif
