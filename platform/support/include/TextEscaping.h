// Every escaper and text encoder of the stand-in and the host, each with
// an example: UTF-8 checks, quoting for the shell and for desktop entries,
// the quoting of traces, dumps and printed file data, and text made
// harmless for a terminal. Examples show C string literals.
//
// Threads: the functions keep no state and may be called from any thread;
// a TerminalEscaper is one stream's state and its owner serialises calls.
#ifndef WELLKIT_TEXT_ESCAPING_H
#define WELLKIT_TEXT_ESCAPING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wellkit {

// ---- UTF-8 ----

// The length of the well-formed UTF-8 character at text[i] (1 for ASCII),
// its code point stored in *code when given; 0 when none starts there: a
// byte that leads nothing, a character cut short, an overlong form, a
// surrogate, or a value past U+10FFFF.
//
// Example: utf8_sequence("a\xe2\x82\xac", 1, &code) is 3, code 0x20ac;
// utf8_sequence("\xc0\xaf", 0) is 0 (an overlong '/').
size_t utf8_sequence(std::string_view text, size_t i, uint32_t* code = nullptr);

// Whether every byte of text belongs to a well-formed UTF-8 character.
//
// Example: is_valid_utf8("caf\xc3\xa9") is true; is_valid_utf8("\xff") and
// is_valid_utf8("\xed\xa0\x80") (a surrogate) are false.
bool is_valid_utf8(std::string_view text);

// Whether code is a control character: C0 (below U+0020), DEL or C1
// (U+0080-U+009F).
//
// Example: is_control('\n') and is_control(0x9b) are true, is_control(' ')
// is false.
bool is_control(uint32_t code);

// Whether text is valid UTF-8 without any control character, tab and line
// end included: text any format can carry on one line.
//
// Example: is_plain_text("Caf\xc3\xa9 menu") is true; is_plain_text("a\tb")
// and is_plain_text("\xc2\x9b" "1m") (an encoded CSI) are false.
bool is_plain_text(std::string_view text);

// ---- Shells and desktop entries ----

// A POSIX shell word that stands for text exactly: text in single quotes,
// each ' written as '\''.
//
// Example: shell_quoted("it's") is "'it'\\''s'", i.e. 'it'\''s'.
std::string shell_quoted(std::string_view text);

// An argument of a desktop entry's Exec key: text in double quotes, with
// '"', '`', '$' and '\' escaped by a backslash and '%' doubled. Read the
// same by the desktop-entry rules and by a POSIX shell's.
//
// Example: exec_quoted("a $b 5%") is "\"a \\$b 5%%\"", i.e. "a \$b 5%%".
std::string exec_quoted(std::string_view text);

// text as a key file (desktop entry) value: '\' doubled, a leading space
// as "\s".
//
// Example: key_file_value(" a\\b") is "\\sa\\\\b", i.e. \sa\\b.
std::string key_file_value(std::string_view text);

// text with every '%' doubled, for formats that expand %-codes.
//
// Example: percent_doubled("100%") is "100%%".
std::string percent_doubled(std::string_view text);

// text as XML character data: '&', '<' and '>' as references.
//
// Example: xml_text("a<b & c") is "a&lt;b &amp; c".
std::string xml_text(std::string_view text);

// ---- Lines of a record file ----

// text on one line: '\' as "\\" and a line feed as "\n"; line_unescaped
// turns it back (a backslash before any other byte stands for that byte).
//
// Example: line_escaped("a\\b\nc") is "a\\\\b\\nc", i.e. a\\b\nc.
std::string line_escaped(std::string_view text);
std::string line_unescaped(std::string_view text);

// ---- Traces, dumps and printed data ----

// text in double quotes for a trace line: '"', '\', line feed and tab as
// \" \\ \n \t; every other byte as it is.
//
// Example: trace_quoted("say \"hi\"\n") is "\"say \\\"hi\\\"\\n\"", i.e.
// "say \"hi\"\n".
std::string trace_quoted(std::string_view text);

// Appends text up to its first NUL (or all of it) to *out in double
// quotes, every byte as it is: the message dump's quoting, whose output
// reaches a terminal only through a TerminalEscaper.
//
// Example: appending "name\0junk" (9 bytes) adds "\"name\"", i.e. "name".
void append_dump_quoted(std::string* out, std::string_view text);

// bytes in double quotes with '"' and '\' escaped by a backslash, a line
// feed as \n and every other byte outside printable ASCII as \x and two
// lower-case hex digits, so that file data shows as text only.
//
// Example: c_quoted("a\"b\n\x1b\xc3\xa9") is "\"a\\\"b\\n\\x1b\\xc3\\xa9\"",
// i.e. "a\"b\n\x1b\xc3\xa9".
std::string c_quoted(std::string_view bytes);

// text as it is when is_plain_text(text); otherwise every byte outside
// printable ASCII as \x and two lower-case hex digits (valid UTF-8 too,
// so the bad byte can be found), for naming a file in a message.
//
// Example: readable_text("caf\xc3\xa9") is unchanged;
// readable_text("caf\xc3\xa9\n") is "caf\\xc3\\xa9\\x0a".
std::string readable_text(std::string_view text);

// ---- Terminals ----

// Text on its way to a terminal, made harmless: the terminal shows every
// byte and obeys none. Line feed and tab pass as they are, and so does
// valid UTF-8 text; every other control character (C0, DEL, and C1 both as
// a raw byte 0x80-0x9f and encoded as U+0080-U+009F) and every byte that is
// not part of a valid UTF-8 character is written as an escape: ESC as
// "\e", anything else as "\x" and two lower-case hex digits of each byte.
// A backslash passes as it is.
//
// Example: the bytes
//     "a\x1b]2;owned\x07" "b\xc2\x9b" "1m" "\xe2\x82\xac\r\n" "\xff"
// reach the terminal as the text
//     a\e]2;owned\x07b\xc2\x9b1m€\x0d
//     \xff
// (the OSC 2 title request and the encoded CSI are shown, not obeyed; the
// euro sign and the line feed are kept).
class TerminalEscaper {
public:
	// Receives the escaped text in pieces.
	using Sink = void (*)(void* context, const char* data, size_t size);

	// Escapes `size` bytes and passes the result to `sink`. A UTF-8
	// character that the bytes end inside is held back until the next call
	// shows whether it is whole. Async-signal-safe when `sink` is.
	void feed(const char* data, size_t size, Sink sink, void* context);
	// Passes on what is held back, escaped as bytes that form no
	// character. Async-signal-safe when `sink` is.
	void finish(Sink sink, void* context);
	// Whether a character is held back.
	bool holding() const { return held_size_ > 0; }

private:
	unsigned char held_[4] = {};
	size_t held_size_ = 0;
	size_t expected_ = 0; // the length of the held character when whole
};

// The whole of `text` escaped as a TerminalEscaper escapes it.
//
// Example: escape_for_terminal("\x1b[2J") is "\\e[2J", i.e. \e[2J.
std::string escape_for_terminal(std::string_view text);

} // namespace wellkit

#endif
