// Cutting text to a width, a whole character at a time.
#include "FitText.h"

#include <ShownGlyphs.h>

#include <vector>

namespace wellkit {

const char kEllipsis[] = "\xe2\x80\xa6";

FittedText fit_text(const std::string& text, int room,
                    const std::function<int(const std::string&)>& width_of)
{
	FittedText fitted;
	const std::vector<std::string> glyphs = shown_glyphs(text);
	std::string whole;
	for (const std::string& glyph : glyphs)
		whole += glyph;
	if (width_of(whole) <= room) {
		fitted.shown = whole;
		return fitted;
	}
	fitted.cut = true;
	// The longest start that fits with the ellipsis: widths grow with the
	// start, so a binary search over the number of characters finds it.
	size_t low = 0;
	size_t high = glyphs.size();
	std::vector<size_t> ends(glyphs.size() + 1, 0);
	for (size_t i = 0; i < glyphs.size(); ++i)
		ends[i + 1] = ends[i] + glyphs[i].size();
	auto fits = [&](size_t count) {
		return width_of(whole.substr(0, ends[count]) + kEllipsis) <= room;
	};
	if (!fits(0))
		return fitted;
	while (low < high) {
		size_t mid = (low + high + 1) / 2;
		if (fits(mid))
			low = mid;
		else
			high = mid - 1;
	}
	fitted.shown = whole.substr(0, ends[low]) + kEllipsis;
	return fitted;
}

} // namespace wellkit
