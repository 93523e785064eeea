// Benchmark of the Paste add-on. It pastes a record of five pairs onto N
// files and sets the paste against what a user could use instead and
// against what the machine can do, all run on the same files and
// interleaved in every round:
//   - the floor: a plain loop in this process that opens each file, sets
//     the five extended attributes with fsetxattr and closes it;
//   - the 8-thread floor: the same loop cut into 8 slices run by 8 threads;
//   - the floor with what the paste cannot do without (a look before each
//     open, one read of a watch, its trace), and that again with the undo
//     journal's reads: how far a paste could come down;
//   - one `setfattr --restore` process setting every file's attributes
//     from one dump file;
//   - a Python loop (os.open, five os.setxattr, os.close a file);
//   - the paste through the host, its trace to /dev/null;
//   - the paste with `--jobs 8`;
//   - both again with `--no-undo`, without the undo journal the two
//     before keep (in the benchmark's own state folder).
// Each round runs every one of them on fresh files (no attributes; they
// are removed before each run, outside the timing) and on files whose five
// values are being overwritten, between a floor run before them and one
// after; each side's ratio to the floor is taken within its round against
// the mean of those two floor runs, and the median of the rounds' ratios
// is reported beside the median times. Peak memory is the child's
// getrusage maximum: the pastes are started from a small helper
// (ChildSpawner) so that the figure is the paste's own. At the smallest
// size only, it also times one setfattr process per file, the way a shell
// loop sets attributes.
//
// usage: paste_bench --host PATH --addon PATH [--files N[,N...]]
//                    [--rounds R[,R...]] [--setfattr PATH|none]
//                    [--python PATH|none]
// --rounds gives one count for every size or one a size. Exit status 0
// when every run did its work (times are reported, never judged), 1 when
// a run failed or left wrong attributes, 2 on a usage error.

#include <Application.h>
#include <Clipboard.h>
#include <Entry.h>
#include <Message.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "ChildSpawner.h"
#include "ClipboardRecord.h"

namespace {

using wellkit::bench::ChildRun;
using wellkit::bench::ChildSpawner;
using wellkit::bench::count_lines;
using wellkit::bench::cpu_seconds_of;
using wellkit::bench::kPairs;
using wellkit::bench::median;
using wellkit::bench::Pair;
using wellkit::bench::parse_counts;
using wellkit::bench::remove_tree;
using wellkit::bench::seconds_since;

struct Options {
	std::string host;
	std::string addon;
	std::vector<int> sizes = {1000, 10000};
	std::vector<int> rounds = {3};
	std::string setfattr = "/usr/bin/setfattr";
	std::string python = "/usr/bin/python3";
};

// The threads of the threaded floor and the jobs of the sliced paste.
constexpr int kParallel = 8;

// The processor time this process has used so far.
double own_cpu_seconds()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return cpu_seconds_of(usage);
}

// The floor: open, five fsetxattr calls, close, for every file. The values
// carry their terminating NUL, as the paste writes them. *seconds is its
// wall time, *cpu_seconds its processor time.
bool set_pairs(const std::vector<std::string>& paths, const std::vector<std::string>& names,
               size_t first, size_t end)
{
	for (size_t k = first; k < end; k++) {
		const int fd = open(paths[k].c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		for (size_t i = 0; i < names.size(); i++) {
			const char* value = kPairs[i].value;
			if (fsetxattr(fd, names[i].c_str(), value, std::strlen(value) + 1, 0) != 0) {
				close(fd);
				return false;
			}
		}
		close(fd);
	}
	return true;
}

bool floor_loop(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                double* seconds, double* cpu_seconds)
{
	const double cpu_start = own_cpu_seconds();
	const auto start = std::chrono::steady_clock::now();
	const bool ok = set_pairs(paths, names, 0, paths.size());
	*seconds = seconds_since(start);
	*cpu_seconds = own_cpu_seconds() - cpu_start;
	return ok;
}

// The floor cut into kParallel slices in file order, one thread each.
bool threaded_floor(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                    double* seconds)
{
	const auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> threads;
	bool ok[kParallel] = {};
	for (int t = 0; t < kParallel; t++) {
		const size_t first = paths.size() * size_t(t) / kParallel;
		const size_t end = paths.size() * size_t(t + 1) / kParallel;
		threads.emplace_back([&, t, first, end] { ok[t] = set_pairs(paths, names, first, end); });
	}
	for (std::thread& thread : threads)
		thread.join();
	*seconds = seconds_since(start);
	return std::all_of(ok, ok + kParallel, [](bool b) { return b; });
}

// What the paste cannot do without, in a plain loop of this process: the
// floor plus a look before each open (so that a FIFO or a device is never
// opened), one read of an inotify watch on the clipboard's folder that
// finds nothing, and the file's trace (the paste's own text for the file,
// its "Written:" lines formatted as the paste formats them) into a fully
// buffered /dev/null, the files taken last to first as the paste takes
// them. With journal_reads, also what the undo journal must know before it
// changes a file: its fstat, its listing and every value (up to 2 KiB),
// copied out. Neither the trace nor the reads are in the floor; this shows
// how far a paste could come down with nothing of its own left.
bool needs_loop(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                const std::string& watched, const std::string& trace_block, bool journal_reads,
                double* seconds)
{
	FILE* out = std::fopen("/dev/null", "w");
	const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (out == nullptr || watch < 0 ||
	    inotify_add_watch(watch, watched.c_str(), IN_MODIFY | IN_MOVED_TO | IN_CREATE) < 0) {
		if (out != nullptr)
			std::fclose(out);
		if (watch >= 0)
			close(watch);
		return false;
	}
	std::vector<char> buffer(256 * 1024);
	setvbuf(out, buffer.data(), _IOFBF, buffer.size());
	char listing[4096];
	char value[2048];
	std::string earlier;
	bool ok = true;
	const auto start = std::chrono::steady_clock::now();
	for (size_t k = paths.size(); ok && k-- > 0;) {
		struct stat st;
		if (fstatat(AT_FDCWD, paths[k].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
		    !S_ISREG(st.st_mode)) {
			ok = false;
			break;
		}
		const int fd = open(paths[k].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
		if (fd < 0) {
			ok = false;
			break;
		}
		char event[4096];
		ok = read(watch, event, sizeof event) < 0 && errno == EAGAIN;
		std::fwrite(trace_block.data(), 1, trace_block.size(), out);
		if (journal_reads) {
			earlier.clear();
			const ssize_t length =
			    fstat(fd, &st) == 0 ? flistxattr(fd, listing, sizeof listing) : -1;
			ok = ok && length >= 0;
			for (ssize_t at = 0; ok && at < length; at += std::strlen(listing + at) + 1) {
				const ssize_t size = fgetxattr(fd, listing + at, value, sizeof value);
				earlier.append(listing + at).append(value, size > 0 ? size : 0);
			}
		}
		for (size_t i = 0; ok && i < names.size(); i++) {
			const char* pasted = kPairs[i].value;
			const size_t size = std::strlen(pasted) + 1;
			ok = fsetxattr(fd, names[i].c_str(), pasted, size, 0) == 0;
			std::fprintf(out, "Written: '%s'\t'%s'\t%d written bytes.\n", kPairs[i].name, pasted,
			             static_cast<int>(size));
		}
		close(fd);
	}
	std::fflush(out);
	*seconds = seconds_since(start);
	std::fclose(out);
	close(watch);
	return ok;
}

// The paste's trace for one file but its "Written:" lines: from the first
// "LOCK()" line of a paste's trace to the first "Written:" line after it.
std::string file_trace_block(const std::string& trace_path)
{
	std::ifstream in(trace_path, std::ios::binary);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const size_t first = text.find("LOCK()\n");
	const size_t written = first == std::string::npos ? first : text.find("Written: ", first);
	return written == std::string::npos ? std::string() : text.substr(first, written - first);
}

std::string hex_with_nul(const char* value)
{
	static const char digits[] = "0123456789abcdef";
	std::string hex = "0x";
	for (const char* p = value;; p++) {
		const unsigned char byte = static_cast<unsigned char>(*p);
		hex += digits[byte >> 4];
		hex += digits[byte & 15];
		if (byte == 0)
			break;
	}
	return hex;
}

// One setfattr process per file, restoring the five attributes from a dump
// on its standard input. They are started from here: their memory is not
// reported.
bool setfattr_loop(const Options& options, const std::vector<std::string>& paths,
                   const std::string& err_path, double* seconds)
{
	std::string attributes;
	for (const Pair& pair : kPairs)
		attributes += std::string("user.") + pair.name + "=" + hex_with_nul(pair.value) + "\n";
	const std::vector<std::string> argv = {options.setfattr, "--restore=-"};
	const std::vector<std::string> env = wellkit::bench::current_environment();
	const auto start = std::chrono::steady_clock::now();
	for (const std::string& path : paths) {
		const std::string dump = "# file: " + path + "\n" + attributes;
		if (!ChildSpawner::run_here(argv, env, "/dev/null", err_path, &dump).ok)
			return false;
	}
	*seconds = seconds_since(start);
	return true;
}

// The dump that one `setfattr --restore` reads: every file with its five
// attributes, as getfattr writes them.
bool write_dump(const std::vector<std::string>& paths, const std::string& dump_path)
{
	std::string attributes;
	for (const Pair& pair : kPairs)
		attributes += std::string("user.") + pair.name + "=" + hex_with_nul(pair.value) + "\n";
	std::ofstream dump(dump_path, std::ios::binary | std::ios::trunc);
	for (const std::string& path : paths)
		dump << "# file: " << path << "\n" << attributes << "\n";
	return static_cast<bool>(dump.flush());
}

// Python's loop over the paths listed in a file, one a line.
const char kPythonLoop[] = "import os, sys\n"
                           "pairs = [(n.encode(), v.encode() + b'\\0') for n, v in zip(\n"
                           "    sys.argv[2::2], sys.argv[3::2])]\n"
                           "for path in open(sys.argv[1], 'rb').read().split(b'\\n'):\n"
                           "    if path:\n"
                           "        fd = os.open(path, os.O_RDONLY)\n"
                           "        for name, value in pairs:\n"
                           "            os.setxattr(fd, name, value)\n"
                           "        os.close(fd)\n";

// True when every file (with a step above 1: every step-th, and the
// last) holds the five attributes with their NULs.
bool files_hold_pairs(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                      size_t step = 1)
{
	std::vector<char> buffer(4096);
	auto holds = [&](const std::string& path) {
		for (size_t i = 0; i < names.size(); i++) {
			const ssize_t size =
			    getxattr(path.c_str(), names[i].c_str(), buffer.data(), buffer.size());
			const size_t expected = std::strlen(kPairs[i].value) + 1;
			if (size != static_cast<ssize_t>(expected) ||
			    std::memcmp(buffer.data(), kPairs[i].value, expected) != 0)
				return false;
		}
		return true;
	};
	for (size_t k = 0; k < paths.size(); k += step) {
		if (!holds(paths[k]))
			return false;
	}
	return paths.empty() || holds(paths.back());
}

// Removes the five attributes from every file that has them, through one
// descriptor a file (by path, each removal would look the path up again).
bool clear_pairs(const std::vector<std::string>& paths, const std::vector<std::string>& names)
{
	for (const std::string& path : paths) {
		const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		for (const std::string& name : names) {
			if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
				close(fd);
				return false;
			}
		}
		close(fd);
	}
	return true;
}

bool fill_clipboard()
{
	if (be_clipboard == nullptr || !be_clipboard->Lock())
		return false;
	bool ok = be_clipboard->Clear() == B_OK;
	BMessage* data = be_clipboard->Data();
	for (const Pair& pair : kPairs) {
		ok = ok && data != nullptr && data->AddString(kClipboardNameField, pair.name) == B_OK &&
		     data->AddString(kClipboardValueField, pair.value) == B_OK;
	}
	ok = ok && be_clipboard->Commit() == B_OK;
	be_clipboard->Unlock();
	return ok;
}

// The flattened size of the selection message the host builds for paths.
ssize_t selection_size(const std::vector<std::string>& paths)
{
	BMessage selection('RRCV');
	for (const std::string& path : paths) {
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) != B_OK || selection.AddRef("refs", &ref) != B_OK)
			return -1;
	}
	return selection.FlattenedSize();
}

// Reads the options (BenchSupport.h's read_options); false on a bad one or
// a missing required one.
bool parse_options(int argc, char** argv, Options* options)
{
	enum { kHost, kAddon, kRounds, kSetfattr, kPython, kFiles };
	const bool read = wellkit::bench::read_options(
	    argc, argv, {"host", "addon", "rounds", "setfattr", "python", "files"},
	    [options](size_t which, const std::string& value) {
		    switch (which) {
			    case kHost: options->host = value; return true;
			    case kAddon: options->addon = value; return true;
			    case kRounds: return parse_counts(value, 1000, &options->rounds);
			    case kSetfattr: options->setfattr = value; return true;
			    case kPython: options->python = value; return true;
			    case kFiles: return parse_counts(value, 1000000, &options->sizes);
			    default: return false;
		    }
	    });
	return read && !options->host.empty() && !options->addon.empty() && !options->sizes.empty() &&
	       (options->rounds.size() == 1 || options->rounds.size() == options->sizes.size());
}

// One side of the comparison: a label and how one run of it is made. A
// run gives its wall time and, when it is a child started through the
// spawner, its peak memory in KiB (0 otherwise).
struct Side {
	using Run = std::function<bool(double* seconds, long* rss_kb)>;
	Side(const char* name, Run how) : label(name), run(std::move(how)) {}

	const char* label;
	Run run;
	// Per mode (fresh, overwritten): each round's time and ratio.
	std::vector<double> times[2];
	std::vector<double> ratios[2];
	long rss_kb = 0;
};

// Runs every measurement for one number of files; false when a run failed.
bool measure(const Options& options, ChildSpawner& spawner, const std::string& work, int count,
             int rounds, long empty_rss_kb)
{
	const std::string folder = work + "/files-" + std::to_string(count);
	if (mkdir(folder.c_str(), 0700) != 0)
		return false;
	std::vector<std::string> paths;
	for (int i = 0; i < count; i++) {
		char name[32];
		std::snprintf(name, sizeof(name), "/f%06d", i);
		paths.push_back(folder + name);
		const int fd = open(paths.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd < 0)
			return false;
		close(fd);
	}
	std::vector<std::string> names;
	for (const Pair& pair : kPairs)
		names.push_back(std::string("user.") + pair.name);

	// The paste is given bare names and started in their folder, so that
	// 100,000 of them fit a command line.
	std::vector<std::string> paste = {options.host, options.addon};
	for (const std::string& path : paths)
		paste.push_back(path.substr(folder.size() + 1));
	std::vector<std::string> jobs = paste;
	jobs.insert(jobs.begin() + 1, {"--jobs", std::to_string(kParallel)});
	std::vector<std::string> paste_no_undo = paste;
	paste_no_undo.insert(paste_no_undo.begin() + 1, "--no-undo");
	std::vector<std::string> jobs_no_undo = jobs;
	jobs_no_undo.insert(jobs_no_undo.begin() + 1, "--no-undo");
	const std::string err = work + "/stderr.txt";
	const std::string trace = work + "/trace.txt";
	const std::string dump = work + "/dump.txt";
	const std::string list = work + "/paths.txt";
	if (!write_dump(paths, dump))
		return false;
	{
		std::ofstream listed(list, std::ios::binary | std::ios::trunc);
		for (const std::string& path : paths)
			listed << path << "\n";
		if (!listed.flush())
			return false;
	}
	std::vector<std::string> python = {options.python, "-c", kPythonLoop, list};
	for (const Pair& pair : kPairs) {
		python.push_back(std::string("user.") + pair.name);
		python.push_back(pair.value);
	}
	const std::vector<std::string> env = wellkit::bench::current_environment();

	// The pastes first show that they do their work: every pair written,
	// none short, every file holding the five values.
	for (const std::vector<std::string>* argv : {&paste, &jobs}) {
		if (!clear_pairs(paths, names) || !spawner.run(*argv, trace, err, nullptr, folder).ok ||
		    count_lines(trace, "Written: ") != 5L * count ||
		    count_lines(trace, "Attribute value not saved") != 0 ||
		    !files_hold_pairs(paths, names)) {
			std::fprintf(stderr, "paste_bench: the paste did not write every pair\n");
			return false;
		}
	}

	auto child = [&spawner, &folder](const std::vector<std::string>& argv) {
		return [&spawner, &folder, argv](double* seconds, long* rss_kb) {
			const ChildRun run = spawner.run(argv, "/dev/null", "/dev/null", nullptr, folder);
			*seconds = run.seconds;
			*rss_kb = run.peak_rss_kb;
			return run.ok;
		};
	};
	const std::string block = file_trace_block(trace);
	std::string watched = work + "/boot/home/config/settings/wellkit/clipboard";
	if (access(watched.c_str(), F_OK) != 0)
		watched = work;
	if (block.empty())
		return false;
	std::vector<Side> sides;
	sides.emplace_back("floor, 8 threads", [&](double* seconds, long*) {
		return threaded_floor(paths, names, seconds);
	});
	sides.emplace_back("floor + the paste's needs", [&](double* seconds, long*) {
		return needs_loop(paths, names, watched, block, false, seconds);
	});
	sides.emplace_back("  + the journal's reads", [&](double* seconds, long*) {
		return needs_loop(paths, names, watched, block, true, seconds);
	});
	if (options.setfattr != "none")
		sides.emplace_back("one setfattr --restore",
		                   child({options.setfattr, "--restore=" + dump}));
	if (options.python != "none")
		sides.emplace_back("Python os.setxattr loop", child(python));
	// The default paste, which the shell loop and the memory growth are
	// set against.
	const size_t default_paste = sides.size();
	sides.emplace_back("paste", child(paste));
	sides.emplace_back("paste --jobs 8", child(jobs));
	sides.emplace_back("paste --no-undo", child(paste_no_undo));
	sides.emplace_back("paste --jobs 8 --no-undo", child(jobs_no_undo));

	std::vector<double> floors[2];
	std::vector<double> floor_cpu;
	const char* const kModes[2] = {"fresh files", "overwritten"};
	for (int round = 0; round < rounds; round++) {
		for (int mode = 0; mode < 2; mode++) {
			const bool fresh = mode == 0;
			double before = 0, after = 0, cpu = 0;
			if ((fresh && !clear_pairs(paths, names)) || !floor_loop(paths, names, &before, &cpu))
				return false;
			std::vector<double> times;
			for (Side& side : sides) {
				double seconds = 0;
				long rss_kb = 0;
				// Every 97th file, after the warm-up checked them all: a
				// full check of 100,000 files would take most of the run.
				if ((fresh && !clear_pairs(paths, names)) || !side.run(&seconds, &rss_kb) ||
				    !files_hold_pairs(paths, names, 97)) {
					std::fprintf(stderr, "paste_bench: %s failed on %s\n", side.label,
					             kModes[mode]);
					return false;
				}
				times.push_back(seconds);
				side.rss_kb = std::max(side.rss_kb, rss_kb);
			}
			if ((fresh && !clear_pairs(paths, names)) || !floor_loop(paths, names, &after, &cpu))
				return false;
			const double floor = (before + after) / 2;
			floors[mode].push_back(floor);
			floor_cpu.push_back(cpu);
			for (size_t i = 0; i < sides.size(); i++) {
				sides[i].times[mode].push_back(times[i]);
				sides[i].ratios[mode].push_back(times[i] / floor);
			}
		}
	}

	double shell = -1;
	if (options.setfattr != "none" && count == options.sizes.front()) {
		if (!clear_pairs(paths, names) || !setfattr_loop(options, paths, err, &shell) ||
		    !files_hold_pairs(paths, names)) {
			std::fprintf(stderr, "paste_bench: the setfattr loop failed (see %s)\n", err.c_str());
			return false;
		}
	}

	std::printf("files %d (median of %d rounds; ratios: median of each round's, to its floor)\n",
	            count, rounds);
	std::printf("  %-26s %11s %7s   %11s %7s   %s\n", "", kModes[0], "", kModes[1], "", "peak RSS");
	std::printf("  %-26s %8.1f ms %7s   %8.1f ms %7s\n", "floor, fsetxattr loop",
	            median(floors[0]) * 1e3, "1.00 x", median(floors[1]) * 1e3, "1.00 x");
	for (const Side& side : sides) {
		std::printf("  %-26s %8.1f ms %5.2f x   %8.1f ms %5.2f x", side.label,
		            median(side.times[0]) * 1e3, median(side.ratios[0]),
		            median(side.times[1]) * 1e3, median(side.ratios[1]));
		if (side.rss_kb > 0)
			std::printf("   %ld KiB", side.rss_kb);
		std::printf("\n");
	}
	if (shell >= 0)
		std::printf("  setfattr, one process per file: %.1f ms, %.1f x the paste on overwritten "
		            "files\n",
		            shell * 1e3, shell / median(sides[default_paste].times[1]));
	const ssize_t message = selection_size(paths);
	std::printf("  paste peak RSS %+ld KiB over an empty selection; selection message %.0f KiB "
	            "flattened\n",
	            sides[default_paste].rss_kb - empty_rss_kb, message / 1024.0);
	std::fflush(stdout);
	remove_tree(folder);
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	// First, while this process is small: the pastes are started from the
	// spawner, so that their peak memory is their own.
	ChildSpawner spawner;
	if (!spawner.start()) {
		std::perror("paste_bench: fork");
		return 1;
	}
	Options options;
	if (!parse_options(argc, argv, &options)) {
		std::fprintf(stderr, "usage: paste_bench --host PATH --addon PATH [--files N[,N...]] "
		                     "[--rounds R[,R...]] [--setfattr PATH|none] [--python PATH|none]\n");
		return 2;
	}
	// The children start in the files' folder: the programs are named by
	// absolute paths.
	for (std::string* program : {&options.host, &options.addon}) {
		char* absolute = realpath(program->c_str(), nullptr);
		if (absolute == nullptr) {
			std::fprintf(stderr, "paste_bench: %s: %s\n", program->c_str(), std::strerror(errno));
			return 2;
		}
		*program = absolute;
		std::free(absolute);
	}
	wellkit::bench::skip_if_missing("paste_bench", &options.setfattr,
	                                "the setfattr baseline is skipped (install the attr package)");
	wellkit::bench::skip_if_missing("paste_bench", &options.python,
	                                "the Python baseline is skipped");
	std::printf("%u cores online; load average at the start: %s",
	            std::thread::hardware_concurrency(), wellkit::bench::load_average().c_str());

	char work_template[] = "/tmp/wellkit-bench-XXXXXX";
	if (mkdtemp(work_template) == nullptr) {
		std::perror("paste_bench: mkdtemp");
		return 1;
	}
	const std::string work = work_template;
	// A private boot volume, so the user's own clipboard is left alone.
	setenv("WELLKIT_BOOT", (work + "/boot").c_str(), 1);
	// The pastes' undo journal, kept to its bounds, goes with the rest.
	setenv("XDG_STATE_HOME", (work + "/state").c_str(), 1);
	setenv("WELLKIT_UI", "headless", 1);
	unsetenv("WELLKIT_FAULTS");

	int result = 0;
	{
		BApplication app("application/x-vnd.Wellkit-PasteBench");
		if (!fill_clipboard()) {
			std::fprintf(stderr, "paste_bench: cannot fill the clipboard\n");
			result = 1;
		}
	}
	const std::vector<std::string> empty_paste = {options.host, options.addon};
	const ChildRun empty =
	    result == 0 ? spawner.run(empty_paste, "/dev/null", work + "/stderr.txt") : ChildRun{};
	if (result == 0 && !empty.ok)
		result = 1;
	if (result == 0)
		std::printf("paste with nothing selected: peak RSS %ld KiB\n", empty.peak_rss_kb);
	for (size_t i = 0; result == 0 && i < options.sizes.size(); i++) {
		const int rounds = options.rounds[options.rounds.size() == 1 ? 0 : i];
		if (!measure(options, spawner, work, options.sizes[i], rounds, empty.peak_rss_kb)) {
			std::fprintf(stderr, "paste_bench: the run with %d files failed; see %s/stderr.txt\n",
			             options.sizes[i], work.c_str());
			result = 1;
		}
	}
	if (result == 0)
		remove_tree(work);
	return result;
}
