// Text as a screen shows it on one line, made safe: a line end or tab
// shows as \n or \t, any other control character (C0, DEL, C1) and any
// byte that is no valid UTF-8 as '?', so that no text of a program's (an
// attribute's value, say) can send a terminal a control sequence of its
// own or break a label across lines. The terminal backend draws text a
// character a cell with these; the FLTK backend cuts labels to whole
// characters with them.
//
// Threads: the functions keep no state and may be called from any thread.
#ifndef WELLKIT_SHOWN_GLYPHS_H
#define WELLKIT_SHOWN_GLYPHS_H

#include <string>
#include <string_view>
#include <vector>

namespace wellkit {

// `text` cut into the characters it shows as, each made safe.
//
// Example: shown_glyphs("a\n\xc3\xa9\x1b") is {"a", "\\", "n", "\xc3\xa9", "?"}.
std::vector<std::string> shown_glyphs(std::string_view text);

// How many characters (terminal cells) `text` shows as.
//
// Example: shown_width("a\tb") is 4; shown_width("caf\xc3\xa9") is 4.
int shown_width(std::string_view text);

// `text` as it shows on one line: its shown glyphs joined.
//
// Example: shown_line("l1\nl2\x7f") is "l1\\nl2?".
std::string shown_line(std::string_view text);

} // namespace wellkit

#endif
