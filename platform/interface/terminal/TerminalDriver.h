// The terminal backend, for a user at a terminal without a display. It
// keeps the windows and alerts as the headless backend does (it is one),
// shows them on the terminal and takes the user's actions from standard
// input, one a line:
//
// - After each action, once the program is idle, the front is shown: an
//   open alert (its block, as the headless backend writes it, is shown when
//   it opens) or else the front window (TerminalView.h). Then a prompt.
// - A line is an action of the input-script language (ScriptPlayer.h), or
//   one of these short forms:
//     N          with an alert open: answers it with button N; else ticks
//                (clicks) check box N of the front window as last shown
//     LABEL      clicks the front window's button with that label, in any
//                case ("copy", "Invert Selection"), when the line's first
//                word is no action of the language
//     show       or an empty line: shows the front again
//     help, ?    lists the actions
// - End of input (Ctrl-D) is the end of a script: open alerts take their
//   first button and the close box of every window left open is clicked.
//
// Everything is written to the terminal given (standard error, or the
// process's terminal when standard error is not one); standard output stays
// the program's own.
#ifndef WELLKIT_TERMINAL_DRIVER_H
#define WELLKIT_TERMINAL_DRIVER_H

#include <HeadlessDriver.h>

#include <cstdio>

namespace wellkit {

class TerminalDriver : public HeadlessDriver {
public:
	// `terminal` receives everything shown; `input_fd` gives the user's
	// lines. Neither is closed by the driver.
	TerminalDriver(FILE* terminal, int input_fd);

protected:
	void start_player() override;

private:
	int input_fd_;
};

} // namespace wellkit

#endif
