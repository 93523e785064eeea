// What the benchmarks share: timing, medians, counting trace lines and
// removing their work folders.
#ifndef WELLKIT_BENCH_SUPPORT_H
#define WELLKIT_BENCH_SUPPORT_H

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace wellkit::bench {

// One measured child: whether it exited with status 0, its wall time, the
// processor time it used (wait4's user and system time) and its peak
// resident memory (wait4's ru_maxrss).
struct ChildRun {
	bool ok = false;
	// The exit status when the child exited, else -1.
	int exit_status = -1;
	double seconds = 0;
	double cpu_seconds = 0;
	long peak_rss_kb = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start);

// The first line of /proc/loadavg, with its line end; "unknown\n" when it
// cannot be read.
std::string load_average();

// The user and system time of a getrusage or wait4 record, in seconds.
double cpu_seconds_of(const rusage& usage);

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// The lines of the file that start with prefix; -1 when it cannot be read.
long count_lines(const std::string& path, const char* prefix);

// Parses "N[,N...]" of positive counts up to max into *counts (replacing
// what it held); false for anything else.
bool parse_counts(const std::string& text, long max, std::vector<int>* counts);

// Reads argv's options, each "--NAME VALUE" or "--NAME=VALUE" with NAME one
// of names, and hands take each one's place in names and its value. false
// on an unknown option, a missing value, a stray argument, or a value take
// refuses (by returning false); the caller prints its usage line then.
bool read_options(int argc, char** argv, const std::vector<const char*>& names,
                  const std::function<bool(size_t which, const std::string& value)>& take);

// When *program is not "none" and cannot be run, says so on standard error
// ("BENCH: PROGRAM not found; WHAT") and sets it to "none", so that the
// side it is for is left out.
void skip_if_missing(const char* bench, std::string* program, const char* what);

// Removes the folder and everything below it, without following links.
void remove_tree(const std::string& path);

struct Pair {
	const char* name;
	const char* value;
};

// The five pairs the benchmarks paste and trace: attributes as a user might
// keep them on downloaded files.
inline constexpr Pair kPairs[] = {
    {"xdg.comment", "Scanned at the library, second batch"},
    {"xdg.tags", "archive,letters,1932"},
    {"xdg.origin.url", "https://example.org/collections/letters/1932/index.html"},
    {"xdg.creator", "Korvendal"},
    {"xdg.language", "en"},
};

} // namespace wellkit::bench

#endif
