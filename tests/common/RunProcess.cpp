// Child processes for the tests, started with posix_spawn: run_process
// watches one through pipes and a pidfd in one poll loop; Child waits for
// one through its pidfd.
#include "RunProcess.h"

#include <UniqueFd.h>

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
#include <sstream>
#include <utility>

extern char** environ;

namespace wellkit::test {

const char* const kUnsetVariable = "\x01wellkit-test-unset\x01";

std::string RunResult::describe() const
{
	std::ostringstream text;
	if (!start_error.empty())
		text << "not started: " << start_error;
	else if (timed_out)
		text << "timed out and killed";
	else if (term_signal != 0)
		text << "killed by signal " << term_signal << " (" << strsignal(term_signal) << ")";
	else
		text << "exit status " << exit_code;
	text << "\n--- stdout ---\n" << out << "\n--- stderr ---\n" << err << "\n--------------";
	return text.str();
}

namespace {

using wellkit::UniqueFd;

struct Pipe {
	UniqueFd read_end;
	UniqueFd write_end;
	bool open()
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			return false;
		read_end.reset(fds[0]);
		write_end.reset(fds[1]);
		return true;
	}
};

std::vector<std::string> child_environment(const std::map<std::string, std::string>& overrides)
{
	std::map<std::string, std::string> variables;
	for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
		const char* equals = std::strchr(*entry, '=');
		if (equals == nullptr)
			continue;
		variables[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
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
	result.reserve(variables.size());
	for (const auto& [name, value] : variables)
		result.push_back(name + "=" + value);
	return result;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
	std::vector<char*> result;
	result.reserve(strings.size() + 1);
	for (std::string& s : strings)
		result.push_back(s.data());
	result.push_back(nullptr);
	return result;
}

void record_status(RunResult& result, int wait_status)
{
	if (WIFEXITED(wait_status))
		result.exit_code = WEXITSTATUS(wait_status);
	else if (WIFSIGNALED(wait_status))
		result.term_signal = WTERMSIG(wait_status);
}

// Reads what is there; returns false at end of file or on an error.
bool drain(int fd, std::string& into)
{
	char buffer[16384];
	for (;;) {
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n > 0) {
			into.append(buffer, static_cast<size_t>(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return true;
		return false;
	}
}

// Initialises `attributes` for a child in a process group of its own (so
// that a kill reaches whatever it starts), with no signal blocked and the
// signals of `defaults` back at their default handling. The caller
// destroys them after the spawn.
void init_child_attributes(posix_spawnattr_t* attributes, const sigset_t& defaults)
{
	posix_spawnattr_init(attributes);
	sigset_t empty_mask;
	sigemptyset(&empty_mask);
	posix_spawnattr_setsigdefault(attributes, &defaults);
	posix_spawnattr_setsigmask(attributes, &empty_mask);
	posix_spawnattr_setpgroup(attributes, 0);
	posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
	                                         POSIX_SPAWN_SETPGROUP);
}

} // namespace

RunResult run_process(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env_overrides,
                      const std::string& stdin_text, std::chrono::milliseconds timeout)
{
	RunResult result;
	if (argv.empty()) {
		result.start_error = "empty argument list";
		return result;
	}
	Pipe in, out, err;
	if (!in.open() || !out.open() || !err.open()) {
		result.start_error = std::string("pipe: ") + std::strerror(errno);
		return result;
	}

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in.read_end.get(), STDIN_FILENO);
	posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), STDERR_FILENO);

	// This process may ignore SIGPIPE (the loop below writes to a pipe whose
	// reader may be gone); the child gets the default behaviour back.
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_t attributes;
	init_child_attributes(&attributes, defaults);

	std::vector<std::string> args = argv;
	std::vector<std::string> env = child_environment(env_overrides);
	std::vector<char*> c_args = c_strings(args);
	std::vector<char*> c_env = c_strings(env);

	pid_t pid = -1;
	int spawn_error =
	    argv[0].find('/') != std::string::npos
	        ? posix_spawn(&pid, c_args[0], &actions, &attributes, c_args.data(), c_env.data())
	        : posix_spawnp(&pid, c_args[0], &actions, &attributes, c_args.data(), c_env.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (spawn_error != 0) {
		result.start_error = argv[0] + ": " + std::strerror(spawn_error);
		return result;
	}
	in.read_end.reset();
	out.write_end.reset();
	err.write_end.reset();

	signal(SIGPIPE, SIG_IGN);
	for (int fd : {in.write_end.get(), out.read_end.get(), err.read_end.get()})
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	if (stdin_text.empty())
		in.write_end.reset();

	// A pidfd becomes readable when the child ends, so the loop waits for
	// output and for the end in one poll, without sleeping.
	UniqueFd process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
	bool child_running = true;
	size_t written = 0;
	auto deadline = std::chrono::steady_clock::now() + timeout;

	while (child_running || out.read_end.get() >= 0 || err.read_end.get() >= 0) {
		if (child_running && process.get() < 0 && out.read_end.get() < 0 &&
		    err.read_end.get() < 0) {
			// No pidfd on this kernel: the outputs are closed, so the child is
			// about to end or has already; a blocking wait is all that is left.
			int wait_status = 0;
			if (waitpid(pid, &wait_status, 0) == pid)
				record_status(result, wait_status);
			child_running = false;
			break;
		}
		auto now = std::chrono::steady_clock::now();
		if (now >= deadline) {
			kill(-pid, SIGKILL);
			kill(pid, SIGKILL);
			result.timed_out = true;
			break;
		}
		auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);

		pollfd fds[4];
		nfds_t count = 0;
		auto watch = [&](int fd, short events) {
			if (fd >= 0)
				fds[count++] = pollfd{fd, events, 0};
		};
		watch(out.read_end.get(), POLLIN);
		watch(err.read_end.get(), POLLIN);
		watch(in.write_end.get(), POLLOUT);
		if (child_running)
			watch(process.get(), POLLIN);
		int ready = poll(fds, count, static_cast<int>(wait_ms.count()) + 1);
		if (ready < 0 && errno != EINTR)
			break;

		if (out.read_end.get() >= 0 && !drain(out.read_end.get(), result.out))
			out.read_end.reset();
		if (err.read_end.get() >= 0 && !drain(err.read_end.get(), result.err))
			err.read_end.reset();
		if (in.write_end.get() >= 0) {
			ssize_t n =
			    write(in.write_end.get(), stdin_text.data() + written, stdin_text.size() - written);
			if (n > 0)
				written += static_cast<size_t>(n);
			if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == stdin_text.size())
				in.write_end.reset();
		}
		if (child_running && process.get() >= 0) {
			int wait_status = 0;
			pid_t done = waitpid(pid, &wait_status, WNOHANG);
			if (done == pid) {
				record_status(result, wait_status);
				child_running = false;
			}
		}
	}

	if (child_running) {
		int wait_status = 0;
		if (waitpid(pid, &wait_status, 0) == pid)
			record_status(result, wait_status);
	}
	return result;
}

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
	std::vector<std::string> variables = child_environment(env);
	std::vector<char*> arg_pointers = c_strings(args);
	std::vector<char*> env_pointers = c_strings(variables);
	const char* output = output_path.empty() ? "/dev/null" : output_path.c_str();

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	sigset_t all;
	sigfillset(&all);
	posix_spawnattr_t attributes;
	init_child_attributes(&attributes, all);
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
