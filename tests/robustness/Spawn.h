// Child processes for the robustness tests: started in a process group of
// their own with their output in a file, waited for with a bound through a
// pidfd, and killed with SIGKILL at a chosen moment.
#ifndef WELLKIT_TEST_SPAWN_H
#define WELLKIT_TEST_SPAWN_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace wellkit::test {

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
