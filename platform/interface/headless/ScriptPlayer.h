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
//   dump                 writes the front window to standard error
//
// A line for a window waits while no window is shown; it is reported as
// not carried out when, besides, no window is being built and an alert is
// open. Empty lines and lines starting with '#' are skipped. A line that cannot
// be carried out is reported on standard error with its number and
// skipped. When the script is used up (or there is none), alerts take
// their first button and the close box of every window left open is
// clicked once. The player writes only to standard error.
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

private:
	explicit ScriptPlayer(HeadlessDriver& driver) : driver_(driver) {}
	void run();
	void play(int line_number, const std::string& line);

	HeadlessDriver& driver_;
};

} // namespace wellkit

#endif
