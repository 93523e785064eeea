// Plays the input script named by WELLKIT_INPUT against the headless
// backend, one action a line, each only once every looper has handled what
// the previous one caused. docs/scripting.md is the users' reference.
//
//   press LABEL          clicks the button labelled LABEL in the front
//                        window, or answers the open alert with its button
//                        labelled LABEL
//   tick NAME            ticks the check box of the row NAME (see below)
//                        unless it is ticked already
//   untick NAME          the same for a ticked box
//   set NAME TEXT        replaces the text of the row NAME's text control
//                        with TEXT (the rest of the line after one blank)
//   click NAME [N]       clicks the N-th (0-based, tree order) view NAME
//   type NAME [N] TEXT   replaces a text control's text with TEXT (the rest
//                        of the line after one space; a number right after
//                        NAME is N only when more follows it)
//   enter NAME [N]       presses Enter in a text control
//   close                clicks the front window's close box
//   move X Y             drags the front window's content corner to (X, Y)
//   answer N             answers the open alert, or the next one, with N
//   dump                 writes the front window out (the open alert's
//                        block instead while an alert is open)
//
// LABEL and the NAME of tick and untick are the rest of the line, trailing
// blanks left off; the NAME of set is one word. Any of them may instead be
// written in double quotes (\" and \\ inside stand for " and \).
//
// A row is found by the text a person sees in it: the views whose label
// (a text control's or a check box's) or text (a string view's) is NAME;
// the check box (for tick and untick) or text control (for set) is such a
// view itself or the one such control in the same band of the window (its
// frame overlaps the view's from top to bottom). A NAME that finds no such
// control, or more than one, cannot be played; nor can a line that would
// change a disabled control (a box already as asked is left alone), nor a
// LABEL that is not on exactly one button.
//
// A line for a window waits while no window is shown; it is reported as
// not carried out when, besides, no window is being built and an alert is
// open. Empty lines and lines starting with '#' are skipped. A line that
// cannot be carried out is reported on standard error with its number and
// skipped.
//
// The script is a regular file, a pipe or a FIFO (WELLKIT_INPUT=- names
// standard input; /dev/null is an empty script): a device is refused
// before it is opened, so none can act on being opened or feed the player
// without end. A FIFO is opened without waiting, and the player then waits
// for its writer as any reader of a FIFO does; only the player's own
// thread waits, never a window's. The script is read one line at a time
// and each line is played as soon as its line feed arrives, never held
// whole; a line may be at most kMaxLineLength bytes long and holds no NUL. A script that cannot
// be read, a line that is too long (the rest of the script is then not
// played), a read error and every line that cannot be played are
// reported and recorded (input_script_fell_short(), which the
// host turns into an exit status of its own).
//
// When the script is used up (or there is none), alerts take their first
// button, each saying so, and the close box of every window left open is
// clicked once; with no script at all, each such window also says that
// it closes for lack of input. The player writes only to the driver's
// output (standard error).
//
// The end of input is shared: another backend's player (the terminal's)
// makes a ScriptPlayer of its own to finish() when its input is gone.
#ifndef WELLKIT_SCRIPT_PLAYER_H
#define WELLKIT_SCRIPT_PLAYER_H

#include <cstddef>
#include <string>

namespace wellkit {

class HeadlessDriver;

class ScriptPlayer {
public:
	// Starts the process's one player on a thread of its own. The player
	// and its thread are never destroyed, so process exit never races them.
	static void start(HeadlessDriver& driver);

	// The longest line a script may hold, in bytes, line end left out.
	static constexpr size_t kMaxLineLength = 64 * 1024;

	explicit ScriptPlayer(HeadlessDriver& driver) : driver_(driver) {}

	// Carries out one line once every looper is idle; returns when the
	// action has been handed to the program (not when it has been handled).
	// Problems are reported against `line_number`.
	void play(int line_number, const std::string& line);
	// What the end of the input does: waits until every looper is idle,
	// then lets alerts take their first button and clicks the close box of
	// every window left open. Never returns.
	[[noreturn]] void finish();

	// Plays the script at `path` line by line, as the process's player
	// plays WELLKIT_INPUT's; false when it fell short. Returns once the
	// last line has been handed to the program.
	bool play_file(const char* path);
	// Plays the script open on `fd` (a regular file, a pipe or a FIFO)
	// from where it stands to its end, as play_file plays a file; `path`
	// names it in reports. The descriptor stays open.
	bool play_open(int fd, const char* path);

private:
	void run();

	HeadlessDriver& driver_;
	// No WELLKIT_INPUT names a script: what finish() closes, closes for
	// lack of input.
	bool no_script_ = false;
};

} // namespace wellkit

#endif
