// Plays the input script named by WELLKIT_INPUT against the headless
// backend, one action a line, each only once every looper has handled what
// the previous one caused:
//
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
// A line for a window waits while no window is shown; it is reported as
// not carried out when, besides, no window is being built and an alert is
// open. Empty lines and lines starting with '#' are skipped. A line that cannot
// be carried out is reported on standard error with its number and
// skipped. When the script is used up (or there is none), alerts take
// their first button and the close box of every window left open is
// clicked once. The player writes only to the driver's output (standard
// error).
//
// The line language is shared: another backend's player (the terminal's)
// makes a ScriptPlayer of its own and hands it the lines the user types.
#ifndef WELLKIT_SCRIPT_PLAYER_H
#define WELLKIT_SCRIPT_PLAYER_H

#include <string>

namespace wellkit {

class HeadlessDriver;

class ScriptPlayer {
public:
	// Starts the process's one player on a thread of its own. The player
	// and its thread are never destroyed, so process exit never races them.
	static void start(HeadlessDriver& driver);

	explicit ScriptPlayer(HeadlessDriver& driver) : driver_(driver) {}

	// Carries out one line once every looper is idle; returns when the
	// action has been handed to the program (not when it has been handled).
	// Problems are reported against `line_number`.
	void play(int line_number, const std::string& line);
	// What the end of the input does: waits until every looper is idle,
	// then lets alerts take their first button and clicks the close box of
	// every window left open. Never returns.
	[[noreturn]] void finish();

private:
	void run();

	HeadlessDriver& driver_;
};

} // namespace wellkit

#endif
