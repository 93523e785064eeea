// A program run in a pane of a private tmux server, as a user at a
// terminal runs it: keys go in with send-keys, the screen comes out with
// capture-pane. Each session has a server of its own (a socket name of its
// own); the destructor kills that server and with it the program, and
// removes its socket. Every tmux command, and every wait, is bounded.
#ifndef WELLKIT_TEST_TMUX_SESSION_H
#define WELLKIT_TEST_TMUX_SESSION_H

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wellkit::test {

class TmuxSession {
public:
	// True when tmux can be run.
	static bool available();

	TmuxSession();
	~TmuxSession();
	TmuxSession(const TmuxSession&) = delete;
	TmuxSession& operator=(const TmuxSession&) = delete;

	// Starts argv in a 100 x 30 pane that stays after the program ends. The
	// pane's environment is tmux's with `env` applied (kUnsetVariable
	// removes a variable) and DISPLAY, WAYLAND_DISPLAY removed.
	bool start(const std::map<std::string, std::string>& env, const std::vector<std::string>& argv);
	// send-keys with these key names ("Tab", "BTab", "C-u", "Enter") or
	// texts.
	bool send(const std::vector<std::string>& keys);
	// Makes the pane `columns` x `rows`: the program gets SIGWINCH.
	bool resize(int columns, int rows);
	// The visible screen, a line each row, trailing blank rows dropped.
	std::string screen() const;
	// Everything on the main screen and in its scrollback (the alternate
	// screen's content is not part of it), wrapped lines joined, trailing
	// blank rows and tmux's line for an ended program dropped.
	std::string history() const;
	// A tmux format ("#{cursor_x}") for the pane.
	std::string query(const std::string& format) const;
	// Polls screen() until `ready` holds, for at most `timeout`; the last
	// screen is left in *last.
	bool wait_for(const std::function<bool(const std::string&)>& ready, std::string* last,
	              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
	// Waits until the program has ended; its exit status, or 128 + the
	// signal, in *status.
	bool wait_exit(int* status, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
	std::vector<std::string> command(std::vector<std::string> args) const;
	std::string run(const std::vector<std::string>& args, bool* ok = nullptr) const;

	std::string socket_;
	std::string socket_path_;
	bool started_ = false;
};

} // namespace wellkit::test

#endif
