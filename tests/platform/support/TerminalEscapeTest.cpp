// The escaping of text for a terminal: what passes as it is, what is shown
// as an escape, and characters cut between two writes.
#include <gtest/gtest.h>

#include <TextEscaping.h>

#include <string>

namespace {

using wellkit::escape_for_terminal;
using wellkit::TerminalEscaper;

TEST(TerminalEscapeTest, ControlsAndBrokenUtf8AreShownTextIsKept)
{
	using namespace std::string_literals;
	const struct {
		const char* what;
		std::string in;
		std::string out;
	} cases[] = {
	    {"plain text, line feed and tab", "a b\tc\n", "a b\tc\n"},
	    {"a backslash", "a\\eb", "a\\eb"},
	    {"an OSC 2 title request", "\x1b]2;owned\x07", "\\e]2;owned\\x07"},
	    {"colour", "\x1b[31mred\x1b[0m", "\\e[31mred\\e[0m"},
	    {"carriage return, backspace, NUL", "a\rb\bc\0d"s, "a\\x0db\\x08c\\x00d"},
	    {"DEL and the last C0", "\x7f\x1f", "\\x7f\\x1f"},
	    {"C1 as a raw byte",
	     "a\x9b"
	     "31m",
	     "a\\x9b31m"},
	    {"C1 encoded in UTF-8",
	     "\xc2\x9b"
	     "31m\xc2\x80\xc2\x9f",
	     "\\xc2\\x9b31m\\xc2\\x80\\xc2\\x9f"},
	    {"the first character after C1", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
	    {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
	     "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
	    {"a lone continuation byte", "a\xbf", "a\\xbf"},
	    {"Latin-1, not UTF-8", "caf\xe9!", "caf\\xe9!"},
	    {"a character cut short by ESC", "\xe2\x82\x1b", "\\xe2\\x82\\e"},
	    {"a character cut short at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
	    {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
	    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
	    {"past U+10FFFF", "\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},
	    {"the largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
	    {"the example of TerminalEscape.h",
	     "a\x1b]2;owned\x07"
	     "b\xc2\x9b"
	     "1m"
	     "\xe2\x82\xac\r\n"
	     "\xff",
	     "a\\e]2;owned\\x07b\\xc2\\x9b1m\xe2\x82\xac\\x0d\n\\xff"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(escape_for_terminal(c.in), c.out);
	}
}

// Whatever two writes a text is cut into, it comes out as written whole:
// a character cut between them is held back, not broken.
TEST(TerminalEscapeTest, ACharacterCutBetweenWritesIsKeptWhole)
{
	const std::string text = "\xe2\x82\xac\x1b[1m\xf0\x9f\x98\x80\xc2\x9b\xc3\xa9\xe2\x82";
	const std::string whole = escape_for_terminal(text);
	const TerminalEscaper::Sink append = [](void* context, const char* data, size_t size) {
		static_cast<std::string*>(context)->append(data, size);
	};
	for (size_t cut = 0; cut <= text.size(); ++cut) {
		SCOPED_TRACE(cut);
		std::string out;
		TerminalEscaper escaper;
		escaper.feed(text.data(), cut, append, &out);
		escaper.feed(text.data() + cut, text.size() - cut, append, &out);
		EXPECT_TRUE(escaper.holding());
		escaper.finish(append, &out);
		EXPECT_FALSE(escaper.holding());
		EXPECT_EQ(out, whole);
	}
	// Long text goes out in pieces, all of it.
	const std::string many(5000, '\x1b');
	std::string expected;
	for (size_t i = 0; i < many.size(); ++i)
		expected += "\\e";
	EXPECT_EQ(escape_for_terminal(many), expected);
}

} // namespace
