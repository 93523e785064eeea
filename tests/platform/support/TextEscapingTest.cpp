// The escapers and encoders: UTF-8 decoding at its edges, and each
// quoting on the bytes that need it. Terminal escaping has its own file.
#include <gtest/gtest.h>

#include <TextEscaping.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(TextEscapingTest, Utf8SequencesAtTheEdges)
{
	const struct {
		const char* what;
		std::string text;
		size_t length;
		uint32_t code;
	} cases[] = {
	    {"ASCII", "a", 1, 'a'},
	    {"NUL", "\0"s, 1, 0},
	    {"two bytes, smallest", "\xc2\x80", 2, 0x80},
	    {"three bytes", "\xe2\x82\xac", 3, 0x20ac},
	    {"four bytes, largest", "\xf4\x8f\xbf\xbf", 4, 0x10ffff},
	    {"overlong two bytes", "\xc0\xaf", 0, 0},
	    {"overlong three bytes", "\xe0\x9f\xbf", 0, 0},
	    {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0, 0},
	    {"surrogate", "\xed\xa0\x80", 0, 0},
	    {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
	    {"lead past F4", "\xf5\x80\x80\x80", 0, 0},
	    {"lone continuation", "\x80", 0, 0},
	    {"cut short", "\xe2\x82", 0, 0},
	    {"ASCII where a continuation belongs",
	     "\xc3"
	     "a",
	     0, 0},
	};
	for (const auto& c : cases) {
		uint32_t code = 0xdead;
		const size_t length = wellkit::utf8_sequence(c.text, 0, &code);
		EXPECT_EQ(length, c.length) << c.what;
		if (length > 0) {
			EXPECT_EQ(code, c.code) << c.what;
		}
		EXPECT_EQ(wellkit::is_valid_utf8(c.text), c.length == c.text.size()) << c.what;
	}
	// A character that ends the text is read up to the end and not past it.
	const std::string text = "ab\xc3\xa9";
	EXPECT_EQ(wellkit::utf8_sequence(text, 2), 2u);
	EXPECT_EQ(wellkit::utf8_sequence(std::string_view(text).substr(0, 3), 2), 0u);
}

TEST(TextEscapingTest, PlainTextHasNoControlsAtAll)
{
	const struct {
		std::string text;
		bool plain;
	} cases[] = {
	    {"", true},
	    {"Caf\xc3\xa9 menu \xe2\x82\xac", true},
	    {"a\tb", false},
	    {"a\nb", false},
	    {"\x7f", false},
	    {"\xc2\x9b"
	     "1m",
	     false},            // C1 CSI, encoded
	    {"\xc2\xa0", true}, // the first character after C1
	    {"a\0b"s, false},
	    {"\xff", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(wellkit::is_plain_text(c.text), c.plain) << c.text;
	EXPECT_TRUE(wellkit::is_control(0x9f));
	EXPECT_FALSE(wellkit::is_control(0xa0));
	EXPECT_FALSE(wellkit::is_control(0x7e));
}

TEST(TextEscapingTest, EachQuotingEscapesWhatItsReaderWouldTake)
{
	using Encoder = std::string (*)(std::string_view);
	const struct {
		const char* what;
		Encoder encode;
		std::string in;
		std::string out;
	} cases[] = {
	    {"shell", wellkit::shell_quoted, "it's", "'it'\\''s'"},
	    {"shell keeps the rest", wellkit::shell_quoted, "$a \"b\" \\ `c` %", "'$a \"b\" \\ `c` %'"},
	    {"shell, empty", wellkit::shell_quoted, "", "''"},
	    {"exec", wellkit::exec_quoted, "a \"$b\" `c` \\d 5%",
	     "\"a \\\"\\$b\\\" \\`c\\` \\\\d 5%%\""},
	    {"exec keeps a single quote", wellkit::exec_quoted, "it's", "\"it's\""},
	    {"key file", wellkit::key_file_value, " a\\b c", "\\sa\\\\b c"},
	    {"key file, inner space", wellkit::key_file_value, "a b", "a b"},
	    {"percent", wellkit::percent_doubled, "%f 100%", "%%f 100%%"},
	    {"xml", wellkit::xml_text, "a<b>&c \"d\"", "a&lt;b&gt;&amp;c \"d\""},
	    {"line", wellkit::line_escaped, "a\\b\nc", "a\\\\b\\nc"},
	    {"trace", wellkit::trace_quoted, "say \"hi\"\t\\\n\x1b",
	     "\"say \\\"hi\\\"\\t\\\\\\n\x1b\""},
	    {"c", wellkit::c_quoted, "a\"b\\\n\t\x1b\x7f\xc3\xa9"s,
	     "\"a\\\"b\\\\\\n\\x09\\x1b\\x7f\\xc3\\xa9\""},
	    {"c, NUL", wellkit::c_quoted, "a\0b"s, "\"a\\x00b\""},
	    {"readable, plain", wellkit::readable_text, "caf\xc3\xa9", "caf\xc3\xa9"},
	    {"readable, not plain", wellkit::readable_text, "caf\xc3\xa9\n", "caf\\xc3\\xa9\\x0a"},
	    {"readable, invalid", wellkit::readable_text, "a\xff", "a\\xff"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.encode(c.in), c.out) << c.what;
}

TEST(TextEscapingTest, LineEscapingRoundTrips)
{
	for (const std::string& text : {"a\\b\nc"s, "\\n"s, "\n\n\\"s, "\\\\"s, "plain"s})
		EXPECT_EQ(wellkit::line_unescaped(wellkit::line_escaped(text)), text) << text;
	// A backslash before any other byte stands for that byte; a lone one at
	// the end stays.
	EXPECT_EQ(wellkit::line_unescaped("\\q\\"), "q\\");
}

TEST(TextEscapingTest, DumpQuotingStopsAtTheFirstNul)
{
	std::string out = "name: ";
	wellkit::append_dump_quoted(&out, "text\0junk"s);
	wellkit::append_dump_quoted(&out, "\x1b[2J\n");
	EXPECT_EQ(out, "name: \"text\"\"\x1b[2J\n\"");
}

} // namespace
