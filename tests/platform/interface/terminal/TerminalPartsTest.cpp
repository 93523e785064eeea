// The terminal backend's parts that need no terminal: the decoding of the
// bytes a terminal sends, line editing, and what the screen's cells let
// through.
#include "AlertBox.h"
#include "KeyDecoder.h"
#include "LineEditor.h"
#include "ScreenBuffer.h"

#include <ShownGlyphs.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wellkit::Key;
using Kind = wellkit::Key::Kind;

// The keys as one string: a kind's name, or the character in quotes.
std::string names(const std::vector<Key>& keys)
{
	std::string out;
	for (const Key& key : keys) {
		if (!out.empty())
			out += " ";
		switch (key.kind) {
			case Kind::kChar: out += "'" + key.text + "'"; break;
			case Kind::kTab: out += "Tab"; break;
			case Kind::kBackTab: out += "BackTab"; break;
			case Kind::kEnter: out += "Enter"; break;
			case Kind::kEscape: out += "Escape"; break;
			case Kind::kInterrupt: out += "Interrupt"; break;
			case Kind::kUp: out += "Up"; break;
			case Kind::kDown: out += "Down"; break;
			case Kind::kLeft: out += "Left"; break;
			case Kind::kRight: out += "Right"; break;
			case Kind::kHome: out += "Home"; break;
			case Kind::kEnd: out += "End"; break;
			case Kind::kBackspace: out += "Backspace"; break;
			case Kind::kDelete: out += "Delete"; break;
			case Kind::kKillToEnd: out += "KillToEnd"; break;
			case Kind::kKillToStart: out += "KillToStart"; break;
			case Kind::kKillWord: out += "KillWord"; break;
			case Kind::kRedraw: out += "Redraw"; break;
			case Kind::kSuspend: out += "Suspend"; break;
		}
	}
	return out;
}

TEST(KeyDecoder, BytesBecomeKeysHoweverTheyAreSplit)
{
	const struct {
		const char* what;
		std::vector<std::string> reads; // the bytes, as the reads bring them
		bool timeout;                   // no more bytes come after them
		const char* keys;
	} cases[] = {
	    {"text and control bytes",
	     {"a \t\r\n\x03\x7f"},
	     false,
	     "'a' ' ' Tab Enter Enter Interrupt Backspace"},
	    {"CSI and SS3 cursor keys", {"\x1b[A\x1b[B\x1bOC\x1bOD"}, false, "Up Down Right Left"},
	    {"a sequence split over reads", {"\x1b", "[", "Z"}, false, "BackTab"},
	    {"modifiers are read past", {"\x1b[1;5C\x1b[3;2~"}, false, "Right Delete"},
	    {"the Home and End forms",
	     {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[8~"},
	     false,
	     "Home End Home End Home End"},
	    {"a lone Escape once nothing follows", {"\x1b"}, true, "Escape"},
	    {"an Escape still waiting is no key yet", {"\x1b"}, false, ""},
	    {"Escape twice", {"\x1b\x1b["}, true, "Escape"},
	    {"unknown sequences and Alt keys make nothing",
	     {"\x1b[99~\x1b[Qx\x1bxy"},
	     false,
	     "'x' 'y'"},
	    {"UTF-8 split over reads", {"\xc3", "\xa9!"}, false, "'\xc3\xa9' '!'"},
	    {"stray and broken UTF-8 bytes are dropped", {"\x80\xc3(z"}, false, "'(' 'z'"},
	    {"the editing and job keys",
	     {"\x01\x05\x02\x06\x04\x0b\x15\x17\x0c\x1a"},
	     false,
	     "Home End Left Right Delete KillToEnd KillToStart KillWord Redraw Suspend"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		wellkit::KeyDecoder decoder;
		std::vector<Key> keys;
		for (const std::string& bytes : c.reads)
			for (const Key& key : decoder.feed(bytes.data(), bytes.size()))
				keys.push_back(key);
		if (c.timeout) {
			for (const Key& key : decoder.timeout())
				keys.push_back(key);
			EXPECT_FALSE(decoder.waiting());
		}
		EXPECT_EQ(names(keys), c.keys);
	}
}

TEST(LineEditor, KeysEditAtTheCursor)
{
	const Key left{Kind::kLeft, ""};
	const Key home{Kind::kHome, ""};
	const Key back{Kind::kBackspace, ""};
	const Key del{Kind::kDelete, ""};
	const struct {
		const char* what;
		const char* start;
		std::vector<Key> keys;
		const char* text;
		size_t column;
	} cases[] = {
	    {"typing goes in at the cursor", "ac", {left, {Kind::kChar, "b"}}, "abc", 2},
	    {"Backspace and Delete at the ends change nothing", "ab", {del, home, back}, "ab", 0},
	    {"Backspace takes a whole UTF-8 character", "a\xc3\xa9", {back}, "a", 1},
	    {"Left steps over a UTF-8 character", "\xc3\xa9z", {left, left, del}, "z", 0},
	    {"Ctrl-K and Ctrl-U cut around the cursor",
	     "abcd",
	     {left, {Kind::kKillToEnd, ""}, left, {Kind::kKillToStart, ""}},
	     "c",
	     0},
	    {"Ctrl-W takes the word before the cursor and its blanks",
	     "one two  ",
	     {{Kind::kKillWord, ""}},
	     "one ",
	     4},
	    {"keys that are no editing change nothing",
	     "x",
	     {{Kind::kTab, ""}, {Kind::kEnter, ""}},
	     "x",
	     1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		wellkit::LineEditor editor;
		editor.reset(c.start);
		for (const Key& key : c.keys)
			editor.apply(key);
		EXPECT_EQ(editor.text(), c.text);
		EXPECT_EQ(editor.cursor_column(), c.column);
	}
}

TEST(ScreenBuffer, ProgramTextSendsTheTerminalNoSequences)
{
	// An attribute's value could hold anything: control characters (C0,
	// DEL and the C1 ones in UTF-8) and bad bytes show as '?', line ends
	// and tabs as \n and \t; valid UTF-8 stays.
	const struct {
		const char* text;
		const char* shown;
	} cases[] = {
	    {"a\x1b[2Jb", "a?[2Jb"},
	    {"l1\nl2\tx", "l1\\nl2\\tx"},
	    {"\xc2\x9b"
	     "31m\x7f",
	     "?31m?"},
	    {"\xff\xc0\xaf\xed\xa0\x80", "??????"},
	    {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.shown);
		wellkit::ScreenBuffer screen(1, 20);
		screen.put(0, 0, c.text);
		EXPECT_EQ(wellkit::shown_line(c.text), c.shown);
		// The frame's only escapes are its own: each starts a CSI of
		// positions, looks or the cursor.
		const std::string frame = screen.render();
		for (size_t at = frame.find('\x1b'); at != std::string::npos;
		     at = frame.find('\x1b', at + 1))
			EXPECT_EQ(frame[at + 1], '[') << at;
		EXPECT_NE(frame.find(c.shown), std::string::npos);
	}
}

TEST(ScreenBuffer, DrawingPastTheEdgesIsClipped)
{
	wellkit::ScreenBuffer screen(2, 4);
	EXPECT_EQ(screen.put(1, 2, "xyz"), 5);
	screen.put(-1, 0, "above");
	screen.put(5, 0, "below");
	screen.put(0, -2, "abcd");
	EXPECT_EQ(screen.render(), "\x1b[?25l\x1b[H\x1b[0m\x1b[1;1Hcd  \x1b[2;1H  xy\x1b[0m");
}

// The rows of a frame as plain text: its cells without the sequences.
std::vector<std::string> rows_of(const std::string& frame)
{
	std::vector<std::string> rows;
	for (size_t at = 0; at < frame.size();) {
		if (frame[at] == '\x1b') {
			const size_t end = frame.find_first_of("HJKhlm", at + 2);
			if (frame[end] == 'H' && frame.compare(at, 2, "\x1b[") == 0 &&
			    frame.find(';', at) < end && frame.compare(end - 2, 2, ";1") == 0)
				rows.emplace_back();
			at = end + 1;
		} else {
			if (!rows.empty())
				rows.back() += frame[at];
			at++;
		}
	}
	return rows;
}

TEST(AlertBox, TheButtonsStayOnAScreenTooSmallForTheText)
{
	wellkit::AlertBox box{"Long", "", {"Stop", "Go on"}};
	for (int i = 0; i < 30; i++)
		box.text += "line " + std::to_string(i) + "\n";
	wellkit::ScreenBuffer screen(12, 40);
	box.draw(1, screen);
	const std::vector<std::string> rows = rows_of(screen.render());
	ASSERT_EQ(rows.size(), 12u);
	std::string all;
	for (const std::string& row : rows)
		all += row + "\n";
	EXPECT_NE(all.find("< Stop > < Go on >"), std::string::npos) << all;
	EXPECT_NE(all.find("| ..."), std::string::npos) << all;
	EXPECT_NE(all.find("+- Long -"), std::string::npos) << all;
	EXPECT_EQ(box.button_for_letter("g"), 1);
	EXPECT_EQ(box.button_for_letter("S"), 0);
	EXPECT_EQ(box.button_for_letter("x"), -1);
}

} // namespace
