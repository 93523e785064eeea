// Benchmark of the Copy and Cut window and of its transfer.
//
// Start-up (needs Xvfb, and zenity for the comparison): the time from
// starting `wellkit Dupwell FILE` on a file with five string attributes to
// its window being mapped, and the process's peak resident memory, beside
// `zenity --list --checklist` showing the same five rows. Both run on a
// private Xvfb and are measured the same way: an Xlib client of this
// process watches the root window for MapNotify, started before the child;
// once mapped, the child is given a moment to draw and is killed; its peak
// memory is wait4's ru_maxrss.
//
// Scaling, for each number of rows N (string attributes on the subject):
//   - the headless run that opens the window and presses Cancel (the host,
//     the reader and the window building, without X);
//   - the time to the mapped window under Xvfb, as above;
//   - a Copy and a Cut of all N rows, headless (Invert Selection, then the
//     transfer button): one emptying commit and one durable commit per
//     pair. The transfer's share is the run less the Cancel run;
//   - the baseline: a loop in this process that, for k = 1..N, writes a
//     file of the size the store has after k pairs, fsyncs it, renames it
//     over the target and fsyncs the folder.
// The time per committed pair is reported against the baseline's time per
// write, as a ratio.
//
// usage: window_bench --host PATH --dupwell PATH --snipwell PATH
//                     [--rows N[,N...]] [--rounds R] [--zenity PATH|none]
//                     [--xvfb PATH|none] [--subjects DIR]
// The clipboard store and the baseline's files are in a temporary folder
// of /tmp; the subject files in one of DIR (default /dev/shm).
// Exit status 0 when every run did its work (times are reported, never
// judged), 1 when a run failed or left wrong attributes or a wrong
// clipboard, 2 on a usage error.

#include <Message.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(WELLKIT_BENCH_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include "BenchSupport.h"
#include "ChildSpawner.h"
#include "ClipboardRecord.h"

extern char** environ;

namespace {

using wellkit::bench::ChildRun;
using wellkit::bench::count_lines;
using wellkit::bench::current_environment;
using wellkit::bench::kill_and_reap;
using wellkit::bench::median;
using wellkit::bench::parse_counts;
using wellkit::bench::reap_within;
using wellkit::bench::remove_tree;
using wellkit::bench::seconds_since;
using wellkit::bench::spawn_child;

using Clock = std::chrono::steady_clock;

// How long a child may take to map its window or to finish a headless run
// before it counts as failed and is killed.
constexpr int kChildTimeoutMs = 60000;
// How long a mapped window is left to draw before it is killed, so that
// its peak memory includes the first drawing.
constexpr int kSettleMs = 300;
// The Copy window's title.
constexpr char kTitle[] = "Attribute Copy";

struct Options {
	std::string host;
	std::string dupwell;
	std::string snipwell;
	std::vector<int> rows = {1, 10, 100, 1000};
	int rounds = 3;
	std::string zenity = "/usr/bin/zenity";
	std::string xvfb = "/usr/bin/Xvfb";
	// Where the subject files are made: a file system that holds a
	// thousand attributes on one file (ext4 holds about fifty of these).
	std::string subjects = "/dev/shm";
};

// The median of a[i] - b[i]: runs of one round are paired, so that a
// slower moment of the machine counts on both sides.
double median_difference(const std::vector<double>& a, const std::vector<double>& b)
{
	std::vector<double> differences;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
		differences.push_back(a[i] - b[i]);
	return median(differences);
}

long max_of(const std::vector<long>& values)
{
	return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string attr_name(int i)
{
	char name[32];
	std::snprintf(name, sizeof(name), "xdg.note.%04d", i);
	return name;
}

std::string attr_value(int i)
{
	return "A note about item " + std::to_string(i) + " of the letters, second batch";
}

// Makes path an empty file holding `rows` string attributes.
bool make_subject(const std::string& path, int rows)
{
	(void)unlink(path.c_str());
	const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	bool ok = true;
	for (int i = 0; ok && i < rows; i++) {
		const std::string name = "user." + attr_name(i);
		const std::string value = attr_value(i);
		ok = fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
	}
	close(fd);
	return ok;
}

size_t count_xattrs(const std::string& path)
{
	const ssize_t size = listxattr(path.c_str(), nullptr, 0);
	if (size <= 0)
		return 0;
	std::vector<char> names(static_cast<size_t>(size));
	const ssize_t got = listxattr(path.c_str(), names.data(), names.size());
	size_t count = 0;
	for (ssize_t i = 0; i < got; i += static_cast<ssize_t>(std::strlen(names.data() + i)) + 1)
		count++;
	return count;
}

// The environment of the children: this process's, less the variables
// that choose the backend and its input, plus `extra`.
std::vector<std::string> child_env(const std::vector<std::string>& extra)
{
	std::vector<std::string> env;
	for (char** entry = environ; *entry != nullptr; entry++) {
		const std::string text = *entry;
		bool dropped = false;
		for (const char* name : {"DISPLAY=", "WELLKIT_UI=", "WELLKIT_INPUT=", "WELLKIT_FAULTS="})
			dropped = dropped || text.compare(0, std::strlen(name), name) == 0;
		if (!dropped)
			env.push_back(text);
	}
	env.insert(env.end(), extra.begin(), extra.end());
	return env;
}

// A headless run of the host with an input script; standard output to
// trace_path.
ChildRun run_headless(const std::vector<std::string>& argv, const std::string& script_path,
                      const std::string& trace_path, const std::string& err_path)
{
	ChildRun run;
	const auto env = child_env({"WELLKIT_UI=headless", "WELLKIT_INPUT=" + script_path});
	const auto start = Clock::now();
	const pid_t pid = spawn_child(argv, env, trace_path, err_path);
	if (pid < 0)
		return run;
	reap_within(pid, kChildTimeoutMs, &run, start);
	return run;
}

bool write_file(const std::string& path, const std::string& text)
{
	FILE* file = std::fopen(path.c_str(), "w");
	if (file == nullptr)
		return false;
	const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
	return std::fclose(file) == 0 && ok;
}

// The flattened size of the clipboard's data message holding the first k
// pairs, for k = 0..rows.
std::vector<size_t> store_sizes(int rows)
{
	std::vector<size_t> sizes;
	BMessage data(0);
	sizes.push_back(static_cast<size_t>(data.FlattenedSize()));
	for (int k = 0; k < rows; k++) {
		data.AddString(kClipboardNameField, attr_name(k).c_str());
		data.AddString(kClipboardValueField, attr_value(k).c_str());
		sizes.push_back(static_cast<size_t>(data.FlattenedSize()));
	}
	return sizes;
}

// The baseline: for k = 1..rows, a file of the store's size after k pairs
// is written, fsynced and renamed over the target, and the folder fsynced.
bool commit_loop(const std::string& folder, const std::vector<size_t>& sizes, double* seconds)
{
	const std::string target = folder + "/store";
	const std::string temp = folder + "/.store.tmp";
	const std::vector<char> bytes(sizes.back(), 'x');
	const auto start = Clock::now();
	for (size_t k = 1; k < sizes.size(); k++) {
		const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		if (fd < 0)
			return false;
		const bool ok =
		    write(fd, bytes.data(), sizes[k]) == static_cast<ssize_t>(sizes[k]) && fsync(fd) == 0;
		close(fd);
		if (!ok || rename(temp.c_str(), target.c_str()) != 0)
			return false;
		const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (dir < 0)
			return false;
		const bool synced = fsync(dir) == 0;
		close(dir);
		if (!synced)
			return false;
	}
	*seconds = seconds_since(start);
	return true;
}

#if defined(WELLKIT_BENCH_X11)

// A private X server and a client of it that sees every top-level window
// being mapped.
class XWatch {
public:
	~XWatch()
	{
		if (display_ != nullptr)
			XCloseDisplay(display_);
		if (server_ > 0) {
			kill(server_, SIGTERM);
			int status = 0;
			if (!reap_after(server_, 5000, &status))
				kill_and_reap(server_);
		}
	}

	bool start(const std::string& xvfb)
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			return false;
		const std::vector<std::string> argv = {xvfb,           "-displayfd", "3",   "-screen", "0",
		                                       "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
		server_ = spawn_child(argv, current_environment(), "/dev/null", "/dev/null", fds[1]);
		close(fds[1]);
		if (server_ < 0) {
			close(fds[0]);
			return false;
		}
		std::string number;
		pollfd poll_fd = {fds[0], POLLIN, 0};
		while (poll(&poll_fd, 1, 10000) > 0) {
			char c;
			if (read(fds[0], &c, 1) != 1 || c == '\n')
				break;
			number += c;
		}
		close(fds[0]);
		if (number.empty())
			return false;
		name_ = ":" + number;
		display_ = XOpenDisplay(name_.c_str());
		if (display_ == nullptr)
			return false;
		XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
		XSync(display_, True);
		return true;
	}

	const std::string& name() const { return name_; }

	// Starts argv with this display and waits for its first top-level
	// window to be mapped; then kills it after a moment to draw. *run gets
	// the time to the mapping and the peak memory; false when no window
	// came in time or the child ended first.
	bool time_to_map(const std::vector<std::string>& argv, const char* title,
	                 const std::string& err_path, ChildRun* run)
	{
		XSync(display_, True);
		const auto start = Clock::now();
		const pid_t pid = spawn_child(argv, child_env({"DISPLAY=" + name_}), "/dev/null", err_path);
		if (pid < 0)
			return false;
		const bool mapped =
		    wait_for_map(start + std::chrono::milliseconds(kChildTimeoutMs), pid, title);
		run->seconds = seconds_since(start);
		if (mapped)
			usleep(kSettleMs * 1000);
		// A child that ended by itself is reaped here as well.
		run->peak_rss_kb = kill_and_reap(pid);
		run->ok = mapped;
		XSync(display_, True);
		return mapped;
	}

private:
	static bool reap_after(pid_t pid, int timeout_ms, int* status)
	{
		for (int waited = 0; waited < timeout_ms; waited += 10) {
			if (waitpid(pid, status, WNOHANG) == pid)
				return true;
			usleep(10000);
		}
		return false;
	}

	// True once a top-level window titled `title` is mapped.
	bool wait_for_map(Clock::time_point deadline, pid_t pid, const char* title)
	{
		for (;;) {
			while (XPending(display_) > 0) {
				XEvent event;
				XNextEvent(display_, &event);
				if (event.type != MapNotify || event.xmap.override_redirect)
					continue;
				// An ASCII title has the same bytes in every encoding a
				// client may give WM_NAME.
				XTextProperty name{};
				const bool titled =
				    XGetWMName(display_, event.xmap.window, &name) != 0 && name.value != nullptr &&
				    std::string(reinterpret_cast<char*>(name.value), name.nitems) == title;
				if (name.value != nullptr)
					XFree(name.value);
				if (titled)
					return true;
			}
			const auto left =
			    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
			if (left.count() <= 0)
				return false;
			// A child that ended never maps its window; it stays a zombie
			// for kill_and_reap.
			siginfo_t info{};
			if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
			    info.si_pid == pid)
				return false;
			pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
			poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
		}
	}

	pid_t server_ = -1;
	std::string name_;
	Display* display_ = nullptr;
};

#endif

// Reads the options (BenchSupport.h's read_options); false on a bad one or
// a missing required one.
bool parse_options(int argc, char** argv, Options* options)
{
	enum { kHost, kDupwell, kSnipwell, kRounds, kZenity, kSubjects, kXvfb, kRows };
	const bool read = wellkit::bench::read_options(
	    argc, argv, {"host", "dupwell", "snipwell", "rounds", "zenity", "subjects", "xvfb", "rows"},
	    [options](size_t which, const std::string& value) {
		    switch (which) {
			    case kHost: options->host = value; return true;
			    case kDupwell: options->dupwell = value; return true;
			    case kSnipwell: options->snipwell = value; return true;
			    case kRounds: options->rounds = std::max(1, std::atoi(value.c_str())); return true;
			    case kZenity: options->zenity = value; return true;
			    case kSubjects: options->subjects = value; return true;
			    case kXvfb: options->xvfb = value; return true;
			    case kRows: return parse_counts(value, 100000, &options->rows);
			    default: return false;
		    }
	    });
	return read && !options->host.empty() && !options->dupwell.empty() &&
	       !options->snipwell.empty() && !options->rows.empty();
}

struct Bench {
	Options options;
	std::string work;
	std::string files;
	std::string err;
#if defined(WELLKIT_BENCH_X11)
	XWatch* x = nullptr;
#endif

	// wellkit Dupwell against zenity, five rows each.
	bool startup()
	{
#if defined(WELLKIT_BENCH_X11)
		if (x == nullptr)
			return true;
		const std::string subject = files + "/five";
		if (!make_subject(subject, 5))
			return false;
		// The same rows under the same title.
		std::vector<std::string> zenity = {
		    options.zenity,  "--list",        "--checklist",   std::string("--title=") + kTitle,
		    "--column=Pick", "--column=Name", "--column=Value"};
		for (int i = 0; i < 5; i++) {
			zenity.push_back(i % 2 == 0 ? "TRUE" : "FALSE");
			zenity.push_back(attr_name(i));
			zenity.push_back(attr_value(i));
		}
		const bool with_zenity = options.zenity != "none";
		const std::vector<std::string> wellkit = {options.host, options.dupwell, subject};
		std::vector<double> ours, theirs;
		std::vector<long> our_rss, their_rss;
		for (int round = 0; round < options.rounds; round++) {
			ChildRun run;
			if (!x->time_to_map(wellkit, kTitle, err, &run)) {
				std::fprintf(stderr, "window_bench: the Copy window was not mapped\n");
				return false;
			}
			ours.push_back(run.seconds);
			our_rss.push_back(run.peak_rss_kb);
			if (with_zenity) {
				if (!x->time_to_map(zenity, kTitle, err, &run)) {
					std::fprintf(stderr, "window_bench: the zenity window was not mapped\n");
					return false;
				}
				theirs.push_back(run.seconds);
				their_rss.push_back(run.peak_rss_kb);
			}
		}
		std::printf("start-up to the mapped window, 5 rows (median of %d rounds)\n",
		            options.rounds);
		std::printf("  wellkit Dupwell            %9.1f ms   peak RSS %6ld KiB\n",
		            median(ours) * 1e3, max_of(our_rss));
		if (with_zenity) {
			std::printf("  zenity --list --checklist  %9.1f ms   peak RSS %6ld KiB\n",
			            median(theirs) * 1e3, max_of(their_rss));
			std::printf("  ratio wellkit / zenity     %9.2f x time   %.2f x memory\n",
			            median(ours) / median(theirs),
			            static_cast<double>(max_of(our_rss)) / max_of(their_rss));
		}
		std::fflush(stdout);
#endif
		return true;
	}

	bool rows(int n)
	{
		const std::string subject = files + "/subject-" + std::to_string(n);
		const std::string trace = work + "/trace.txt";
		const std::string cancel_dup = work + "/cancel-dup.txt";
		const std::string cancel_snip = work + "/cancel-snip.txt";
		const std::string copy_all = work + "/copy-all.txt";
		const std::string cut_all = work + "/cut-all.txt";
		const std::string folder = work + "/loop";
		if (!write_file(cancel_dup, "click about 2\n") ||
		    !write_file(cancel_snip, "click cancel\n") ||
		    !write_file(copy_all, "click tick\nclick about 3\n") ||
		    !write_file(cut_all, "click tick\nclick cut\n") ||
		    (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST))
			return false;
		if (!make_subject(subject, n))
			return fail("the subjects' file system cannot hold the attributes (try --subjects "
			            "DIR on a tmpfs)",
			            n);
		const std::vector<std::string> dup = {options.host, options.dupwell, subject};
		const std::vector<std::string> snip = {options.host, options.snipwell, subject};
		const std::vector<size_t> sizes = store_sizes(n);

		// A warm-up Copy, so that every measured run finds the boot volume,
		// the clipboard's folder and the store made.
		if (!run_headless(dup, copy_all, trace, err).ok)
			return fail("the warm-up Copy failed", n);

		std::vector<double> cancel_d, cancel_s, copy, cut, loop, mapped;
		std::vector<long> cancel_rss, mapped_rss, copy_rss, cut_rss;
		for (int round = 0; round < options.rounds; round++) {
			ChildRun run = run_headless(dup, cancel_dup, trace, err);
			if (!run.ok || count_lines(trace, "Attr name:  ") != n)
				return fail("the Copy window did not read every attribute", n);
			cancel_d.push_back(run.seconds);
			cancel_rss.push_back(run.peak_rss_kb);

			run = run_headless(dup, copy_all, trace, err);
			if (!run.ok || count_lines(trace, "added strings '") != n)
				return fail("the Copy did not commit every pair", n);
			copy.push_back(run.seconds);
			copy_rss.push_back(run.peak_rss_kb);

			run = run_headless(snip, cancel_snip, trace, err);
			if (!run.ok || count_xattrs(subject) != static_cast<size_t>(n))
				return fail("the Cut window's Cancel changed the file", n);
			cancel_s.push_back(run.seconds);

			run = run_headless(snip, cut_all, trace, err);
			// The window lists every pair once, and the Cut again.
			if (!run.ok || count_xattrs(subject) != 0 ||
			    count_lines(trace, "attribute: ") != 2L * n)
				return fail("the Cut did not move every pair", n);
			cut.push_back(run.seconds);
			cut_rss.push_back(run.peak_rss_kb);
			if (!make_subject(subject, n))
				return false;

			double seconds = 0;
			if (!commit_loop(folder, sizes, &seconds))
				return fail("the write-sync-rename loop failed", n);
			loop.push_back(seconds);

#if defined(WELLKIT_BENCH_X11)
			if (x != nullptr) {
				if (!x->time_to_map(dup, kTitle, err, &run))
					return fail("the Copy window was not mapped", n);
				mapped.push_back(run.seconds);
				mapped_rss.push_back(run.peak_rss_kb);
			}
#endif
		}

		// The transfer is the run less the Cancel run of the same add-on in
		// the same round (the median of those differences). It makes n + 1
		// commits (the emptying one and one a pair), the loop n.
		const double per_loop = median(loop) / n;
		const double copy_part = median_difference(copy, cancel_d);
		const double cut_part = median_difference(cut, cancel_s);
		std::printf("rows %d (median of %d rounds; store %.1f KiB after the last pair)\n", n,
		            options.rounds, sizes.back() / 1024.0);
		print_window("headless: window and Cancel", n, median(cancel_d), &first_cancel,
		             max_of(cancel_rss));
		if (!mapped.empty())
			print_window("Xvfb: to the mapped window", n, median(mapped), &first_mapped,
			             max_of(mapped_rss));
		std::printf("  write-sync-rename loop       %9.2f ms   %7.3f ms a commit\n",
		            median(loop) * 1e3, per_loop * 1e3);
		print_transfer("Copy of all rows", n, median(copy), copy_part, per_loop, max_of(copy_rss));
		print_transfer("Cut of all rows", n, median(cut), cut_part, per_loop, max_of(cut_rss));
		if (first_rows == 0)
			first_rows = n;
		std::fflush(stdout);
		return true;
	}

	// The first size's time, kept to tell the cost of each further row.
	int first_rows = 0;
	double first_cancel = 0;
	double first_mapped = 0;

	void print_window(const char* what, int n, double seconds, double* first, long rss_kb)
	{
		std::printf("  %-27s  %9.2f ms", what, seconds * 1e3);
		if (first_rows == 0)
			*first = seconds;
		else
			std::printf("   %+.4f ms a row beyond %d", (seconds - *first) * 1e3 / (n - first_rows),
			            first_rows);
		std::printf("   peak RSS %6ld KiB\n", rss_kb);
	}

	static void print_transfer(const char* what, int n, double run, double part, double per_loop,
	                           long rss_kb)
	{
		const double per_pair = part / n;
		const double per_commit = part / (n + 1);
		std::printf("  %-27s  %9.2f ms   transfer %.2f ms: %.3f ms a pair = "
		            "%.2f x loop, %.3f ms a commit = %.2f x loop   peak RSS %6ld KiB\n",
		            what, run * 1e3, part * 1e3, per_pair * 1e3, per_pair / per_loop,
		            per_commit * 1e3, per_commit / per_loop, rss_kb);
	}

	bool fail(const char* what, int n)
	{
		std::fprintf(stderr, "window_bench: %d rows: %s (see %s)\n", n, what, err.c_str());
		return false;
	}
};

} // namespace

int main(int argc, char** argv)
{
	Bench bench;
	if (!parse_options(argc, argv, &bench.options)) {
		std::fprintf(stderr, "usage: window_bench --host PATH --dupwell PATH --snipwell PATH "
		                     "[--rows N[,N...]] [--rounds R] [--zenity PATH|none] "
		                     "[--xvfb PATH|none] [--subjects DIR]\n");
		return 2;
	}
	Options& options = bench.options;
	wellkit::bench::skip_if_missing(
	    "window_bench", &options.zenity,
	    "the zenity comparison is skipped (install the zenity package)");
	wellkit::bench::skip_if_missing("window_bench", &options.xvfb,
	                                "the runs under X are skipped (install the xvfb package)");

	char work_template[] = "/tmp/wellkit-window-bench-XXXXXX";
	if (mkdtemp(work_template) == nullptr) {
		std::perror("window_bench: mkdtemp");
		return 1;
	}
	bench.work = work_template;
	bench.err = bench.work + "/stderr.txt";
	// A subjects' folder that cannot be made or holds no user attributes
	// is replaced by one in the work folder, which holds the smaller sizes.
	std::string files_template = options.subjects + "/wellkit-window-bench-XXXXXX";
	if (mkdtemp(files_template.data()) != nullptr && make_subject(files_template + "/probe", 1)) {
		bench.files = files_template;
	} else {
		std::fprintf(stderr,
		             "window_bench: %s holds no attributes; the subjects are made in %s, "
		             "which may not hold the larger sizes\n",
		             options.subjects.c_str(), bench.work.c_str());
		remove_tree(files_template);
		bench.files = bench.work + "/subjects";
		if (mkdir(bench.files.c_str(), 0700) != 0) {
			std::perror("window_bench: mkdir");
			return 1;
		}
	}
	// A private boot volume, so the user's own clipboard and window
	// position are left alone.
	setenv("WELLKIT_BOOT", (bench.work + "/boot").c_str(), 1);

	int result = 0;
#if defined(WELLKIT_BENCH_X11)
	XWatch watch;
	if (options.xvfb != "none") {
		if (watch.start(options.xvfb)) {
			bench.x = &watch;
		} else {
			std::fprintf(stderr, "window_bench: Xvfb did not start; the runs under X are "
			                     "skipped\n");
		}
	}
	if (bench.x == nullptr)
		options.zenity = "none";
#else
	std::fprintf(stderr, "window_bench: built without Xlib; the runs under X are skipped\n");
#endif
	if (!bench.startup())
		result = 1;
	for (size_t i = 0; result == 0 && i < options.rows.size(); i++) {
		if (!bench.rows(options.rows[i]))
			result = 1;
	}
	if (result == 0)
		remove_tree(bench.work);
	remove_tree(bench.files);
	return result;
}
