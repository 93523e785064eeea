// Child processes for the tests. run_process runs a program to its end
// with captured standard output and error, fed standard input from a
// string, bounded by a hard timeout. Child starts one with its output in a
// file and leaves it running, to be waited for with a bound through a
// pidfd or killed with SIGKILL at a chosen moment.
#ifndef WELLKIT_TEST_RUN_PROCESS_H
#define WELLKIT_TEST_RUN_PROCESS_H

#include <sys/types.h>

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

// A child process started in a process group of its own, killed with its
// group when the object goes while it still runs.
class Child {
public:
	Child() = default;
	~Child();
	Child(const Child&) = delete;
	Child& operator=(const Child&) = delete;
	Child(Child&& other) noexcept;
	Child& operator=(Child&& other) noexcept;

	// Starts argv[0] (a path) with this process's environment and `env` on
	// top (kUnsetVariable removes a variable), standard input from
	// /dev/null and both outputs into output_path (/dev/null when empty).
	// False with *error set when it cannot be started.
	[[nodiscard]] bool start(const std::vector<std::string>& argv,
	                         const std::map<std::string, std::string>& env,
	                         const std::string& output_path, std::string* error);

	bool running() const { return pid_ > 0 && !reaped_; }
	pid_t pid() const { return pid_; }
	// The descriptor that becomes readable when the child ends.
	int pidfd() const { return pidfd_; }
	std::chrono::steady_clock::time_point started() const { return started_; }

	// Waits until the child ends, at most `limit`. True once it has ended
	// and been reaped; its wait status is then status().
	bool wait_for(std::chrono::nanoseconds limit);
	// Kills the child's whole process group with SIGKILL and reaps it.
	void kill_now();
	int status() const { return status_; }
	// True when the child ended by exit(code).
	bool exited(int code) const;
	// "exit N", "signal N" or "running", for failure messages.
	std::string describe() const;

private:
	void reap();

	pid_t pid_ = -1;
	int pidfd_ = -1;
	bool reaped_ = false;
	int status_ = 0;
	std::chrono::steady_clock::time_point started_{};
};

} // namespace wellkit::test

#endif
