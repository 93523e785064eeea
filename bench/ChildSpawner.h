// Starts the measured child processes of a benchmark from a small helper
// process, forked before the benchmark grows.
//
// exec keeps, as the new program's peak resident size, the larger of its own
// and that of the memory it replaces; a child started with posix_spawn
// (which shares the parent's memory until exec) or fork therefore reports,
// through wait4's ru_maxrss, at least the peak of the process that started
// it. Started from a benchmark that holds thousands of paths, a small child
// would show the benchmark's peak instead of its own.
#ifndef WELLKIT_BENCH_CHILD_SPAWNER_H
#define WELLKIT_BENCH_CHILD_SPAWNER_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace wellkit::bench {

class ChildSpawner {
public:
	ChildSpawner() = default;
	ChildSpawner(const ChildSpawner&) = delete;
	ChildSpawner& operator=(const ChildSpawner&) = delete;
	// Ends the helper and waits for it.
	~ChildSpawner();

	// Forks the helper; to be called before the process allocates much.
	// False when it cannot be forked.
	bool start();

	// Runs argv through the helper, with this process's environment as it
	// is now, standard output to out_path (truncated), standard error
	// appended to err_path and, when stdin_text is not null, that text on
	// standard input. The wall and processor times are the helper's, from
	// the spawn to the child's end. The child starts in the folder cwd
	// (when not empty: a long selection then fits the command line as bare
	// names). A run that cannot be asked for comes back with ok false.
	ChildRun run(const std::vector<std::string>& argv, const std::string& out_path,
	             const std::string& err_path, const std::string* stdin_text = nullptr,
	             const std::string& cwd = std::string());

	// The same, started from this process itself: for runs whose memory is
	// not reported.
	static ChildRun run_here(const std::vector<std::string>& argv,
	                         const std::vector<std::string>& env, const std::string& out_path,
	                         const std::string& err_path, const std::string* stdin_text,
	                         const std::string& cwd = std::string());

private:
	// The helper's loop: one request, one run, one answer, until the
	// channel closes.
	[[noreturn]] static void serve(int fd);

	int fd_ = -1;
	pid_t helper_ = -1;
};

// This process's environment, one "NAME=value" a string.
std::vector<std::string> current_environment();

// Starts argv[0] (a path) with argv and env and leaves it running, for a
// benchmark that watches the child itself: standard input from /dev/null,
// standard output to out_path (truncated), standard error appended to
// err_path and, when pass_fd is not negative, that descriptor as the
// child's descriptor 3. The child's pid, or -1 when it cannot be started.
pid_t spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& out_path, const std::string& err_path, int pass_fd = -1);

// Kills pid with SIGKILL and reaps it: its peak resident memory in KiB
// (wait4's ru_maxrss), 0 when it cannot be reaped.
long kill_and_reap(pid_t pid);

// Waits for pid, started at `start`, to end within timeout_ms of that
// start, looking every 200 microseconds. When it ends, *run gets the time
// since `start`, its peak memory and whether it exited with status 0, and
// the answer is true. At the deadline it is killed (*run gets its peak
// memory) and the answer is false; false too when it cannot be waited for.
bool reap_within(pid_t pid, int timeout_ms, ChildRun* run,
                 std::chrono::steady_clock::time_point start);

} // namespace wellkit::bench

#endif
