// The process's terminal while it shows forms: raw keyboard input (no echo,
// no line editing, no signals from Ctrl-C, Ctrl-Z or Ctrl-\), the
// alternate screen, and the program's standard output and standard error
// (those that are terminals) kept aside in OutputCapture files so that
// nothing the program prints scrambles the form; leaving writes that
// output out in the order it came.
//
// The terminal is restored on every way out: leave(), process exit
// (atexit), SIGINT, SIGTERM, SIGHUP and SIGQUIT (restored, then the signal
// takes its course as before), and the crash signals SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT. The signal handlers use only
// async-signal-safe calls. SIGWINCH wakes the player (resize_fd).
//
// Job control: a SIGTSTP (Ctrl-Z, typed as a key in raw mode and passed on
// by suspend(), or sent from outside) puts the terminal back, with the
// output kept meanwhile, before the process stops; once continued, the
// player is woken and enters the form screen again. A process continued
// after a SIGSTOP, which cannot be caught, gets raw mode back and is
// redrawn the same way.
//
// Threads: every method may be called from any thread; enter, leave and
// draw are serialised.
#ifndef WELLKIT_TERMINAL_SCREEN_H
#define WELLKIT_TERMINAL_SCREEN_H

#include <string>

namespace wellkit {

class TerminalScreen {
public:
	// The process's terminal: keys come from standard input when it is a
	// terminal, the screen is standard output's terminal, else standard
	// error's; the controlling terminal (/dev/tty) stands in for either.
	// NULL when there is no terminal to use. Made once, never destroyed.
	static TerminalScreen* open();

	int input_fd() const { return input_fd_; }

	// Shows the form screen; true when it is shown (also when it already
	// was). False when the terminal cannot be set up, or the process is
	// exiting.
	bool enter();
	// Back to the terminal as it was, with the output kept meanwhile.
	void leave();
	// True once the process has begun to exit: the form screen is gone for
	// good.
	bool exiting() const;
	// Writes a frame (ScreenBuffer::render) while the form screen is shown;
	// otherwise nothing.
	void draw(const std::string& frame);
	// Stops the process's job as Ctrl-Z does at a terminal in cooked mode;
	// returns once the job is continued, with the form screen left (the
	// player enters it again). Nothing when the process ignores SIGTSTP.
	void suspend();
	// Rings the terminal's bell.
	void bell();
	// The terminal's size, 24 x 80 when it cannot be asked.
	void size(int* rows, int* columns) const;
	// SIGWINCH writes a byte to `fd` (non-blocking).
	static void set_resize_fd(int fd);

private:
	TerminalScreen(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}

	int input_fd_;
	int output_fd_;
};

} // namespace wellkit

#endif
