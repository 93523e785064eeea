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
//
// Threads: an escaper is one stream's state; its owner serialises calls.
#ifndef WELLKIT_TERMINAL_ESCAPE_H
#define WELLKIT_TERMINAL_ESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace wellkit {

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

// The whole of `text` escaped.
std::string escape_for_terminal(std::string_view text);

} // namespace wellkit

#endif
