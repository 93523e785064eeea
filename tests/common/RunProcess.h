// Runs a program as a child process with captured standard output and
// error, fed standard input from a string, bounded by a hard timeout.
#ifndef WELLKIT_TEST_RUN_PROCESS_H
#define WELLKIT_TEST_RUN_PROCESS_H

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace wellkit::test {

struct RunResult {
	// The exit status when the child exited, else -1.
	int exit_code = -1;
	// The signal that ended the child, else 0.
	int term_signal = 0;
	// The child outlived the timeout and was killed (with its process
	// group); exit_code and term_signal then describe that kill.
	bool timed_out = false;
	// The child could not be started; start_error says why.
	std::string start_error;
	std::string out;
	std::string err;

	bool exited(int code) const { return term_signal == 0 && !timed_out && exit_code == code; }
	// A one-line summary (status, signal, timeout) followed by both
	// outputs, for failure messages.
	std::string describe() const;
};

// An env_overrides value that removes the variable from the child's
// environment instead of setting it.
extern const char* const kUnsetVariable;

inline constexpr std::chrono::seconds kDefaultRunTimeout{60};

// Starts argv[0] (looked up in PATH when it has no '/') with argv as its
// arguments. The child's environment is this process's, without DISPLAY
// and WAYLAND_DISPLAY, with env_overrides applied on top (an override
// may set DISPLAY again). The child runs in a process group of its own
// with default signal dispositions and an empty signal mask. stdin_text
// is written to its standard input, which is then closed; both outputs
// are read as they come, so no pipe fills up. After `timeout` the whole
// process group is killed with SIGKILL and the result is marked
// timed_out. Never throws; a failure to start is reported in start_error.
RunResult run_process(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env_overrides,
                      const std::string& stdin_text = "",
                      std::chrono::milliseconds timeout = kDefaultRunTimeout);

} // namespace wellkit::test

#endif
