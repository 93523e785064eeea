// Text cut into the safe characters it shows as; see ShownGlyphs.h.
#include "ShownGlyphs.h"

#include "TextEscaping.h"

#include <cstdint>

namespace wellkit {

// Cuts text into the pieces it is shown as; shown_width counts these pieces and shown_line joins
// them, so the two agree. A newline or tab gives two pieces, a backslash and a letter: "a\tb"
// becomes four.
std::vector<std::string> shown_glyphs(std::string_view text)
{
	std::vector<std::string> out;
	for (size_t i = 0; i < text.size();) {
		const unsigned char byte = static_cast<unsigned char>(text[i]);
		if (byte == '\n') {
			out.push_back("\\");
			out.push_back("n");
			i++;
		} else if (byte == '\t') {
			out.push_back("\\");
			out.push_back("t");
			i++;
		} else if (byte < 0x20 || byte == 0x7f) {
			out.push_back("?");
			i++;
		} else if (byte < 0x80) {
			out.push_back(std::string(1, static_cast<char>(byte)));
			i++;
		} else if (uint32_t code = 0; const size_t length = utf8_sequence(text, i, &code)) {
			// A C1 control is one character, shown as one '?'.
			out.push_back(code <= 0x9f ? "?" : std::string(text.substr(i, length)));
			i += length;
		} else {
			// Only this one byte is consumed, so a valid character right after a broken sequence
			// is still found.
			out.push_back("?");
			i++;
		}
	}
	return out;
}

int shown_width(std::string_view text)
{
	// Counts pieces, not bytes: a two-byte letter followed by a newline is 3.
	return static_cast<int>(shown_glyphs(text).size());
}

std::string shown_line(std::string_view text)
{
	std::string out;
	for (const std::string& glyph : shown_glyphs(text))
		out += glyph;
	return out;
}

} // namespace wellkit
