// The choice of the scale and the conversions at it.
#include "DisplayScale.h"

#include "Placement.h"

#include <TextEscaping.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace wellkit {

namespace {

// The dots per inch of a desktop at scale 1.
constexpr double kUnscaledDpi = 96.0;

// `text` as a decimal number, spaces around it allowed; nothing for
// anything else (no hex, no infinity or NaN). from_chars reads the same
// whatever the process's locale.
std::optional<double> number(const char* text)
{
	std::string_view s(text);
	const size_t first = s.find_first_not_of(" \t");
	if (first == std::string_view::npos)
		return std::nullopt;
	// The search above found a character that is not a blank, so find_last_not_of finds one too
	// and the length is at least 1.
	s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
	double value = 0;
	auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value,
	                                    std::chars_format::fixed | std::chars_format::scientific);
	// The end test refuses trailing text, as in "1.5x". from_chars accepts "inf" and "nan" in
	// these formats, so isfinite has to turn them away.
	if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
		return std::nullopt;
	return value;
}

double held(double factor)
{
	return std::clamp(factor, kSmallestScale, kLargestScale);
}

// The desktop's scale, from the settings after WELLKIT_SCALE.
double desktop_scale(const ScaleSources& sources)
{
	if (sources.gdk_scale != nullptr) {
		std::optional<double> gdk = number(sources.gdk_scale);
		// A fraction such as 1.5 falls through to the next setting, while a whole 8 is taken and
		// held to 4.
		if (gdk && *gdk >= 1 && std::floor(*gdk) == *gdk)
			return held(*gdk);
	}
	if (sources.qt_scale_factor != nullptr) {
		std::optional<double> qt = number(sources.qt_scale_factor);
		if (qt && *qt > 0)
			return held(*qt);
	}
	if (sources.xft_dpi != nullptr) {
		std::optional<double> dpi = number(sources.xft_dpi);
		if (dpi && *dpi > 0)
			return held(*dpi / kUnscaledDpi);
	}
	return 1.0;
}

} // namespace

ScaleChoice choose_scale(const ScaleSources& sources)
{
	ScaleChoice choice;
	if (sources.wellkit_scale != nullptr) {
		std::optional<double> own = number(sources.wellkit_scale);
		// Out of range is refused here, not clamped as a desktop's setting is: 5 brings the
		// warning and the desktop's scale. A variable set to blanks is refused too.
		if (own && *own >= kSmallestScale && *own <= kLargestScale) {
			choice.factor = *own;
			return choice;
		}
		choice.factor = desktop_scale(sources);
		char used[32];
		snprintf(used, sizeof used, "%g", choice.factor);
		choice.warning = "WELLKIT_SCALE " + c_quoted(sources.wellkit_scale) +
		                 " is not a scale (a number from 0.5 to 4, such as 2 or 1.5); "
		                 "drawing at the desktop's scale, " +
		                 used;
	} else {
		choice.factor = desktop_scale(sources);
	}
	return choice;
}

int DisplayScale::to_device(int kit) const
{
	return saturated_pixel(kit * factor_);
}

int DisplayScale::length(int kit) const
{
	const int device = saturated_pixel(kit * factor_);
	return kit > 0 ? std::max(device, 1) : device;
}

PixelRect DisplayScale::to_device(const PixelRect& kit) const
{
	PixelRect device;
	device.x = to_device(kit.x);
	device.y = to_device(kit.y);
	// The width is the scaled right edge less the scaled left one, so equal widths can differ by a
	// pixel. At 1.25, x 1 and w 2 give 1 to 4, and x 3 and w 2 give 4 to 6. The sum is made in
	// double so that it cannot overflow an int.
	device.w = saturated_pixel((static_cast<double>(kit.x) + kit.w) * factor_) - device.x;
	device.h = saturated_pixel((static_cast<double>(kit.y) + kit.h) * factor_) - device.y;
	return device;
}

int DisplayScale::to_kit(int device) const
{
	// The factor must not be 0; choose_scale gives at least 0.5. Below 1 the way back loses
	// pixels: at 0.5, kit 5 returns as 4 or 6.
	return saturated_pixel(device / factor_);
}

namespace {

DisplayScale g_scale;

} // namespace

const DisplayScale& display_scale()
{
	return g_scale;
}

void set_display_scale(const DisplayScale& scale)
{
	// This assigns into the one shared object without a lock, so references already handed out by
	// display_scale see the new factor.
	g_scale = scale;
}

} // namespace wellkit
