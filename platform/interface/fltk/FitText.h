// Text cut to the width it is drawn in: whole characters only, and an
// ellipsis where something is left out. The text is first made safe to
// show on one line (ShownGlyphs.h: a line end as \n, a tab as \t, any
// other control character or invalid byte as '?').
#ifndef WELLKIT_FLTK_FIT_TEXT_H
#define WELLKIT_FLTK_FIT_TEXT_H

#include <functional>
#include <string>

namespace wellkit {

// The ellipsis put where text is left out.
extern const char kEllipsis[];

struct FittedText {
	std::string shown;
	// Something was left out.
	bool cut = false;
};

// `text` made safe, then as much of its start as fits in `room` pixels
// with the ellipsis after it, when `width_of` (the drawn width of a
// string) says the whole does not fit. When not even the ellipsis fits,
// nothing is shown.
FittedText fit_text(const std::string& text, int room,
                    const std::function<int(const std::string&)>& width_of);

} // namespace wellkit

#endif
