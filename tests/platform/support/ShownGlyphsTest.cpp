// Text cut into the safe characters it shows as.
#include <ShownGlyphs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ShownGlyphs, EachShownCharacterIsOneGlyph)
{
	const struct {
		const char* title;
		// Held as std::string rather than a C string so that the NUL case can pass all three of
		// its bytes; a plain pointer would end at "a".
		std::string text;
		std::vector<std::string> glyphs;
	} cases[] = {
	    {"empty", "", {}},
	    {"a line end and a tab are two glyphs each", "a\n\t", {"a", "\\", "n", "\\", "t"}},
	    {"a character of several bytes stays whole",
	     "\xc3\xa9\xe2\x82\xac",
	     {"\xc3\xa9", "\xe2\x82\xac"}},
	    {"C0, DEL and an encoded C1 control are one '?' each", "\x1b\x7f\xc2\x9b", {"?", "?", "?"}},
	    {"a byte of no character, a cut and an overlong one",
	     "\xff\xe2\x82\xc0\xaf",
	     {"?", "?", "?", "?", "?"}},
	    {"a NUL inside the text", std::string("a\0b", 3), {"a", "?", "b"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.title);
		EXPECT_EQ(wellkit::shown_glyphs(c.text), c.glyphs);
		// Width counts glyphs, not bytes: the five bytes of the two multi-byte characters give a
		// width of 2.
		EXPECT_EQ(wellkit::shown_width(c.text), static_cast<int>(c.glyphs.size()));
		// Joining the expected glyphs ties shown_line to the same table.
		std::string line;
		for (const std::string& glyph : c.glyphs)
			line += glyph;
		EXPECT_EQ(wellkit::shown_line(c.text), line);
	}
}

} // namespace
