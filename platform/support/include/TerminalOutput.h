// Standard output and standard error, when they are terminals, pass
// through a TerminalEscaper (TextEscaping.h): whatever a program prints
// with stdio (printf, fputs, fprintf(stderr, ...)), a file's name or an
// attribute's value included, reaches the terminal shown, never obeyed.
// A stream that is a file or a pipe gets its bytes exactly as written.
//
// The platform library sets this up when it is loaded, before main: stdout
// and stderr are then stdio streams of its own that escape and write to
// descriptors 1 and 2 (fileno() of them is -1). Whether a stream is a
// terminal is decided then, and again by recheck(); output kept aside from
// the terminal meanwhile (the terminal backend's OutputCapture) is escaped
// on its way into the capture file. What a stream holds back (the start of
// a UTF-8 character its last write ended inside) is written at exit, and by
// flush_held() on the crash-signal paths.
#ifndef WELLKIT_TERMINAL_OUTPUT_H
#define WELLKIT_TERMINAL_OUTPUT_H

namespace wellkit {

class TerminalOutput {
public:
	// Decides anew, for each of descriptors 1 and 2, whether it is a
	// terminal: to be called after the descriptor has been pointed
	// elsewhere for good (a log file). A stream that was not set up as a
	// terminal's at load stays raw.
	static void recheck();
	// Writes what the streams hold back, escaped. Async-signal-safe: it
	// takes no lock that a crashed thread may hold, and writes nothing when
	// a writer is busy.
	static void flush_held();
};

} // namespace wellkit

#endif
