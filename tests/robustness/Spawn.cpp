// Child processes started with posix_spawn and watched through pidfds.
#include "Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "RunProcess.h"

extern char** environ;

namespace wellkit::test {

namespace {

std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides)
{
	std::map<std::string, std::string> variables;
	for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
		const char* equals = std::strchr(*entry, '=');
		if (equals != nullptr)
			variables[std::string(*entry, size_t(equals - *entry))] = equals + 1;
	}
	variables.erase("DISPLAY");
	variables.erase("WAYLAND_DISPLAY");
	for (const auto& [name, value] : overrides) {
		if (value == kUnsetVariable)
			variables.erase(name);
		else
			variables[name] = value;
	}
	std::vector<std::string> result;
	for (const auto& [name, value] : variables)
		result.push_back(name + "=" + value);
	return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
	std::vector<char*> result;
	for (std::string& s : strings)
		result.push_back(s.data());
	result.push_back(nullptr);
	return result;
}

} // namespace

Child::~Child()
{
	if (running())
		kill_now();
	if (pidfd_ >= 0)
		close(pidfd_);
}

Child::Child(Child&& other) noexcept
{
	*this = std::move(other);
}

Child& Child::operator=(Child&& other) noexcept
{
	if (this != &other) {
		if (running())
			kill_now();
		if (pidfd_ >= 0)
			close(pidfd_);
		pid_ = std::exchange(other.pid_, -1);
		pidfd_ = std::exchange(other.pidfd_, -1);
		reaped_ = std::exchange(other.reaped_, false);
		status_ = other.status_;
		started_ = other.started_;
	}
	return *this;
}

bool Child::start(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& output_path,
                  std::string* error)
{
	std::vector<std::string> args = argv;
	std::vector<std::string> variables = environment_with(env);
	std::vector<char*> arg_pointers = pointers(args);
	std::vector<char*> env_pointers = pointers(variables);
	const char* output = output_path.empty() ? "/dev/null" : output_path.c_str();

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	posix_spawn_file_actions_init(&actions);
	posix_spawnattr_init(&attributes);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	sigset_t none;
	sigset_t all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setpgroup(&attributes, 0);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
	                                          POSIX_SPAWN_SETSIGDEF);
	pid_t pid = -1;
	started_ = std::chrono::steady_clock::now();
	int result = posix_spawn(&pid, args[0].c_str(), &actions, &attributes, arg_pointers.data(),
	                         env_pointers.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (result != 0) {
		*error = "cannot start " + args[0] + ": " + std::strerror(result);
		return false;
	}
	pid_ = pid;
	reaped_ = false;
	pidfd_ = int(syscall(SYS_pidfd_open, pid, 0));
	if (pidfd_ < 0) {
		*error = std::string("pidfd_open: ") + std::strerror(errno);
		kill_now();
		return false;
	}
	return true;
}

void Child::reap()
{
	while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
	}
	reaped_ = true;
}

bool Child::wait_for(std::chrono::nanoseconds limit)
{
	if (!running())
		return reaped_;
	const auto deadline = std::chrono::steady_clock::now() + limit;
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
		    deadline - std::chrono::steady_clock::now());
		const long long ns = std::max<long long>(left.count(), 0);
		timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
		pollfd watched{pidfd_, POLLIN, 0};
		int ready = ppoll(&watched, 1, &timeout, nullptr);
		if (ready > 0) {
			reap();
			return true;
		}
		if (ready == 0)
			return false;
		if (errno != EINTR)
			return false;
	}
}

void Child::kill_now()
{
	if (!running())
		return;
	(void)kill(-pid_, SIGKILL);
	(void)kill(pid_, SIGKILL);
	reap();
}

bool Child::exited(int code) const
{
	return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
}

std::string Child::describe() const
{
	if (!reaped_)
		return "running";
	if (WIFEXITED(status_))
		return "exit " + std::to_string(WEXITSTATUS(status_));
	if (WIFSIGNALED(status_))
		return "signal " + std::to_string(WTERMSIG(status_));
	return "status " + std::to_string(status_);
}

} // namespace wellkit::test
