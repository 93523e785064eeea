#include "ChildSpawner.h"

#include <SystemCalls.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace wellkit::bench {

namespace {

// A request is made of counts (32 bits) and strings (a count, then that
// many bytes): the arguments, the environment (each a count of strings,
// then the strings), the output and error paths, then "0" or "1" and the
// text for standard input.
void put_count(std::string* out, size_t count)
{
	const uint32_t value = static_cast<uint32_t>(count);
	out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_string(std::string* out, const std::string& text)
{
	put_count(out, text.size());
	out->append(text);
}

void put_strings(std::string* out, const std::vector<std::string>& texts)
{
	put_count(out, texts.size());
	for (const std::string& text : texts)
		put_string(out, text);
}

bool get_count(int fd, uint32_t* count)
{
	return wellkit::read_exactly(fd, count, sizeof *count) == B_OK;
}

bool get_string(int fd, std::string* text)
{
	uint32_t length = 0;
	if (!get_count(fd, &length))
		return false;
	text->resize(length);
	return wellkit::read_exactly(fd, text->data(), length) == B_OK;
}

bool get_strings(int fd, std::vector<std::string>* texts)
{
	uint32_t count = 0;
	if (!get_count(fd, &count))
		return false;
	texts->resize(count);
	for (std::string& text : *texts) {
		if (!get_string(fd, &text))
			return false;
	}
	return true;
}

// Pointers to the strings, for posix_spawn, ending in a null pointer.
std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (const std::string& text : strings)
		pointers.push_back(const_cast<char*>(text.c_str()));
	pointers.push_back(nullptr);
	return pointers;
}

// The answer, as the helper writes it.
struct Answer {
	int32_t ok;
	int32_t exit_status;
	double seconds;
	double cpu_seconds;
	long peak_rss_kb;
};

} // namespace

std::vector<std::string> current_environment()
{
	std::vector<std::string> env;
	for (char** entry = environ; *entry != nullptr; ++entry)
		env.emplace_back(*entry);
	return env;
}

pid_t spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& out_path, const std::string& err_path, int pass_fd)
{
	if (argv.empty())
		return -1;
	const std::vector<char*> args = c_strings(argv);
	const std::vector<char*> envp = c_strings(env);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
	                                 0600);
	if (pass_fd >= 0)
		posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
	pid_t pid = -1;
	const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	return spawned == 0 ? pid : -1;
}

long kill_and_reap(pid_t pid)
{
	kill(pid, SIGKILL);
	int status = 0;
	rusage usage{};
	while (wait4(pid, &status, 0, &usage) < 0) {
		if (errno != EINTR)
			return 0;
	}
	return usage.ru_maxrss;
}

bool reap_within(pid_t pid, int timeout_ms, ChildRun* run,
                 std::chrono::steady_clock::time_point start)
{
	const auto deadline = start + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		int status = 0;
		rusage usage{};
		const pid_t got = wait4(pid, &status, WNOHANG, &usage);
		if (got == pid) {
			run->seconds = seconds_since(start);
			run->peak_rss_kb = usage.ru_maxrss;
			run->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
			run->ok = run->exit_status == 0;
			return true;
		}
		if (got < 0 && errno != EINTR)
			return false;
		if (std::chrono::steady_clock::now() >= deadline) {
			run->peak_rss_kb = kill_and_reap(pid);
			return false;
		}
		usleep(200);
	}
}

ChildSpawner::~ChildSpawner()
{
	if (fd_ >= 0)
		close(fd_);
	if (helper_ > 0) {
		int status = 0;
		while (waitpid(helper_, &status, 0) < 0 && errno == EINTR) {
		}
	}
}

bool ChildSpawner::start()
{
	int channel[2] = {-1, -1};
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
		return false;
	const pid_t pid = fork();
	if (pid < 0) {
		close(channel[0]);
		close(channel[1]);
		return false;
	}
	if (pid == 0) {
		close(channel[0]);
		serve(channel[1]);
	}
	close(channel[1]);
	fd_ = channel[0];
	helper_ = pid;
	return true;
}

ChildRun ChildSpawner::run(const std::vector<std::string>& argv, const std::string& out_path,
                           const std::string& err_path, const std::string* stdin_text,
                           const std::string& cwd)
{
	std::string request;
	put_strings(&request, argv);
	put_strings(&request, current_environment());
	put_string(&request, out_path);
	put_string(&request, err_path);
	put_string(&request, stdin_text != nullptr ? "1" : "0");
	put_string(&request, stdin_text != nullptr ? *stdin_text : std::string());
	put_string(&request, cwd);
	Answer answer{};
	ChildRun run;
	if (fd_ < 0 || wellkit::write_all(fd_, request.data(), request.size()) != B_OK ||
	    wellkit::read_exactly(fd_, &answer, sizeof answer) != B_OK)
		return run;
	run.ok = answer.ok != 0;
	run.exit_status = answer.exit_status;
	run.seconds = answer.seconds;
	run.cpu_seconds = answer.cpu_seconds;
	run.peak_rss_kb = answer.peak_rss_kb;
	return run;
}

void ChildSpawner::serve(int fd)
{
	// A child that leaves its standard input unread must not end the
	// helper; the children themselves get the default back.
	signal(SIGPIPE, SIG_IGN);
	for (;;) {
		std::vector<std::string> argv;
		std::vector<std::string> env;
		std::string out_path;
		std::string err_path;
		std::string has_stdin;
		std::string stdin_text;
		std::string cwd;
		if (!get_strings(fd, &argv) || !get_strings(fd, &env) || !get_string(fd, &out_path) ||
		    !get_string(fd, &err_path) || !get_string(fd, &has_stdin) ||
		    !get_string(fd, &stdin_text) || !get_string(fd, &cwd))
			_exit(0);
		const ChildRun run =
		    run_here(argv, env, out_path, err_path, has_stdin == "1" ? &stdin_text : nullptr, cwd);
		const Answer answer{run.ok ? 1 : 0, run.exit_status, run.seconds, run.cpu_seconds,
		                    run.peak_rss_kb};
		if (wellkit::write_all(fd, &answer, sizeof answer) != B_OK)
			_exit(1);
	}
}

ChildRun ChildSpawner::run_here(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env, const std::string& out_path,
                                const std::string& err_path, const std::string* stdin_text,
                                const std::string& cwd)
{
	ChildRun run;
	if (argv.empty())
		return run;
	const std::vector<char*> args = c_strings(argv);
	const std::vector<char*> envp = c_strings(env);

	int input[2] = {-1, -1};
	if (stdin_text != nullptr && pipe2(input, O_CLOEXEC) != 0)
		return run;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
	                                 0600);
	if (stdin_text != nullptr)
		posix_spawn_file_actions_adddup2(&actions, input[0], 0);
	if (!cwd.empty())
		posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	const auto start = std::chrono::steady_clock::now();
	pid_t pid = -1;
	const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (stdin_text != nullptr) {
		close(input[0]);
		if (spawned == 0)
			(void)wellkit::write_all(input[1], stdin_text->data(), stdin_text->size());
		close(input[1]);
	}
	if (spawned != 0)
		return run;
	int status = 0;
	rusage usage{};
	while (wait4(pid, &status, 0, &usage) < 0) {
		if (errno != EINTR)
			return run;
	}
	run.seconds = seconds_since(start);
	run.cpu_seconds = cpu_seconds_of(usage);
	run.peak_rss_kb = usage.ru_maxrss;
	run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	run.ok = run.exit_status == 0;
	return run;
}

} // namespace wellkit::bench
