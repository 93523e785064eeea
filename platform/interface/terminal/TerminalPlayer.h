// The terminal backend's player: shows the front, prompts, reads one line
// of the user's and carries it out (TerminalDriver.h gives the language).
#ifndef WELLKIT_TERMINAL_PLAYER_H
#define WELLKIT_TERMINAL_PLAYER_H

#include "TerminalView.h"

#include <HeadlessDriver.h>
#include <ScriptPlayer.h>

#include <mutex>
#include <string>

namespace wellkit {

class TerminalPlayer {
public:
	// Writes the greeting at once and starts the process's one player on a
	// thread of its own; neither is ever destroyed.
	static void start(HeadlessDriver& driver, int input_fd);

	// The script line a user's line stands for, given what is in front and
	// the controls last shown; empty when the line is one of the
	// backend's own (show, help) or names nothing: `note` then says what to
	// tell the user, if anything.
	static std::string expand(const std::string& line, HeadlessDriver::Front front,
	                          const ShownControls& controls, std::string* note);

private:
	TerminalPlayer(HeadlessDriver& driver, int input_fd)
	    : driver_(driver), script_(driver), input_fd_(input_fd)
	{
	}
	void run();
	// Shows the front once the program is idle; returns what it was.
	HeadlessDriver::Front show_front(bool alert_again);
	// Reads one line; false at the end of the input.
	bool read_line(std::string* line);

	HeadlessDriver& driver_;
	ScriptPlayer script_;
	int input_fd_;
	std::string pending_; // read past the last line end
	std::mutex mutex_;
	ShownControls shown_; // written on the window's thread, under mutex_
};

} // namespace wellkit

#endif
