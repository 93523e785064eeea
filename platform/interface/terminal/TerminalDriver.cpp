// The terminal backend: the headless backend's bookkeeping, played by a
// user at the terminal instead of a script.
#include "TerminalDriver.h"

#include "TerminalPlayer.h"

#include <memory>
#include <unistd.h>

namespace wellkit {

TerminalDriver::TerminalDriver(FILE* terminal, int input_fd)
    : HeadlessDriver(terminal), input_fd_(input_fd)
{
}

void TerminalDriver::start_player()
{
	TerminalPlayer::start(*this, input_fd_);
}

std::unique_ptr<UiDriver> make_terminal_driver()
{
	// Standard error is the terminal when the backend was chosen for it;
	// when asked for by name with standard error elsewhere, the process's
	// own terminal is used if it has one.
	FILE* terminal = stderr;
	if (isatty(STDERR_FILENO) == 0) {
		if (FILE* tty = fopen("/dev/tty", "we"))
			terminal = tty;
	}
	return std::make_unique<TerminalDriver>(terminal, STDIN_FILENO);
}

} // namespace wellkit
