// Benchmark of the Paste add-on. It pastes a record of five pairs onto N
// files through the host and sets that time against two baselines run
// beside it on the same files:
//   - the floor: a plain loop in this process that opens each file and sets
//     the same five extended attributes with fsetxattr;
//   - the shell: one setfattr process per file, setting the five
//     attributes from a dump fed on its standard input.
// Wall time is what a user waits; processor time (user and system) is
// reported beside it because it leaves out the moments a shared machine
// keeps either side waiting. For each N it also reports the paste's peak
// resident memory (the child's getrusage), beside that of a paste with
// nothing selected, so that growth with the number of files shows; the
// pastes are started from a small helper (ChildSpawner) so that the figure
// is the paste's own.
//
// usage: paste_bench --host PATH --addon PATH [--files N[,N...]]
//                    [--rounds R] [--setfattr PATH|none]
// Exit status 0 when every run did its work (times are reported, never
// judged), 1 when a run failed or left wrong attributes, 2 on a usage error.

#include <Application.h>
#include <Clipboard.h>
#include <Entry.h>
#include <Message.h>

#include <fcntl.h>
#include <getopt.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChildSpawner.h"
#include "ClipboardRecord.h"

namespace {

using wellkit::bench::ChildRun;
using wellkit::bench::ChildSpawner;
using wellkit::bench::count_lines;
using wellkit::bench::cpu_seconds_of;
using wellkit::bench::median;
using wellkit::bench::parse_counts;
using wellkit::bench::remove_tree;
using wellkit::bench::seconds_since;

struct Pair {
	const char* name;
	const char* value;
};

// Five attributes as a user might keep them on downloaded files.
const Pair kPairs[] = {
    {"xdg.comment", "Scanned at the library, second batch"},
    {"xdg.tags", "archive,letters,1932"},
    {"xdg.origin.url", "https://example.org/collections/letters/1932/index.html"},
    {"xdg.creator", "Korvendal"},
    {"xdg.language", "en"},
};

struct Options {
	std::string host;
	std::string addon;
	std::vector<int> sizes = {1000, 10000};
	int rounds = 3;
	std::string setfattr = "/usr/bin/setfattr";
};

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
bool floor_loop(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                double* seconds, double* cpu_seconds)
{
	const double cpu_start = own_cpu_seconds();
	const auto start = std::chrono::steady_clock::now();
	for (const std::string& path : paths) {
		const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
	*seconds = seconds_since(start);
	*cpu_seconds = own_cpu_seconds() - cpu_start;
	return true;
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

// True when every file holds the five attributes with their NULs.
bool files_hold_pairs(const std::vector<std::string>& paths, const std::vector<std::string>& names)
{
	std::vector<char> buffer(4096);
	for (const std::string& path : paths) {
		for (size_t i = 0; i < names.size(); i++) {
			const ssize_t size =
			    getxattr(path.c_str(), names[i].c_str(), buffer.data(), buffer.size());
			const size_t expected = std::strlen(kPairs[i].value) + 1;
			if (size != static_cast<ssize_t>(expected) ||
			    std::memcmp(buffer.data(), kPairs[i].value, expected) != 0)
				return false;
		}
	}
	return true;
}

bool clear_pairs(const std::vector<std::string>& paths, const std::vector<std::string>& names)
{
	for (const std::string& path : paths) {
		for (const std::string& name : names) {
			if (removexattr(path.c_str(), name.c_str()) != 0)
				return false;
		}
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

// Reads the options with getopt_long (each also as --name=value); false on
// an unknown option, a missing value, a stray argument or a missing
// required option.
bool parse_options(int argc, char** argv, Options* options)
{
	enum { kHost = 1, kAddon, kRounds, kSetfattr, kFiles };
	static const option kOptions[] = {{"host", required_argument, nullptr, kHost},
	                                  {"addon", required_argument, nullptr, kAddon},
	                                  {"rounds", required_argument, nullptr, kRounds},
	                                  {"setfattr", required_argument, nullptr, kSetfattr},
	                                  {"files", required_argument, nullptr, kFiles},
	                                  {nullptr, 0, nullptr, 0}};
	// The usage line below says what is wrong; getopt_long's own message
	// would only come before it.
	opterr = 0;
	int chosen;
	while ((chosen = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
		const std::string value = optarg != nullptr ? optarg : "";
		switch (chosen) {
			case kHost: options->host = value; break;
			case kAddon: options->addon = value; break;
			case kRounds: options->rounds = std::max(1, std::atoi(value.c_str())); break;
			case kSetfattr: options->setfattr = value; break;
			case kFiles:
				if (!parse_counts(value, 1000000, &options->sizes))
					return false;
				break;
			default: return false;
		}
	}
	return optind == argc && !options->host.empty() && !options->addon.empty() &&
	       !options->sizes.empty();
}

// Runs every measurement for one number of files; false when a run failed.
bool measure(const Options& options, ChildSpawner& spawner, const std::string& work, int count,
             long empty_rss_kb)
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

	std::vector<std::string> argv = {options.host, "--folder", folder, options.addon};
	argv.insert(argv.end(), paths.begin(), paths.end());
	const std::string err = work + "/stderr.txt";
	const std::string trace = work + "/trace.txt";

	// Warm-up on the fresh files, which also shows that the paste does its
	// work: every pair written, none short, every file holding the five
	// values. From here on every measured run replaces five existing values
	// on each file.
	if (!spawner.run(argv, trace, err).ok || count_lines(trace, "Written: ") != 5L * count ||
	    count_lines(trace, "Attribute value not saved") != 0 || !files_hold_pairs(paths, names)) {
		std::fprintf(stderr, "paste_bench: the paste did not write every pair\n");
		return false;
	}

	std::vector<double> floor_times, null_times, file_times, host_times;
	std::vector<double> floor_cpu, null_cpu;
	long peak_rss_kb = 0;
	long host_rss_kb = 0;
	// Every floor run, for the fastest one.
	std::vector<double> all_floors;
	for (int round = 0; round < options.rounds; round++) {
		double before = 0;
		double before_cpu = 0;
		if (!floor_loop(paths, names, &before, &before_cpu))
			return false;
		const ChildRun to_null = spawner.run(argv, "/dev/null", err);
		const ChildRun to_file = spawner.run(argv, trace, err);
		if (!to_null.ok || !to_file.ok)
			return false;
		null_times.push_back(to_null.seconds);
		null_cpu.push_back(to_null.cpu_seconds);
		file_times.push_back(to_file.seconds);
		peak_rss_kb = std::max({peak_rss_kb, to_null.peak_rss_kb, to_file.peak_rss_kb});

		// The host's own share: the same command, with the paste stopped at
		// its first entry by the clipboard's fault seam (no data message),
		// leaves the host's start, the selection and the loading. The host
		// reports that read as failed, with its exit status 4.
		setenv("WELLKIT_FAULTS", "clipboard.data@1", 1);
		const ChildRun host_alone = spawner.run(argv, "/dev/null", err);
		unsetenv("WELLKIT_FAULTS");
		if (host_alone.exit_status != 4)
			return false;
		host_times.push_back(host_alone.seconds);
		host_rss_kb = std::max(host_rss_kb, host_alone.peak_rss_kb);

		// The round's floor is the mean of one run before its pastes and
		// one after, so that a machine slowing down or speeding up during
		// the round weighs on both sides of its ratios.
		double after = 0;
		double after_cpu = 0;
		if (!floor_loop(paths, names, &after, &after_cpu))
			return false;
		floor_times.push_back((before + after) / 2);
		floor_cpu.push_back((before_cpu + after_cpu) / 2);
		all_floors.push_back(before);
		all_floors.push_back(after);
	}

	double shell = -1;
	if (options.setfattr != "none") {
		if (!clear_pairs(paths, names) || !setfattr_loop(options, paths, err, &shell) ||
		    !files_hold_pairs(paths, names)) {
			std::fprintf(stderr, "paste_bench: the setfattr loop failed (see %s)\n", err.c_str());
			return false;
		}
	}

	const double floor_s = median(floor_times);
	const double null_s = median(null_times);
	const double file_s = median(file_times);
	const double host_s = median(host_times);
	// Ratios are taken within each round, against the floor runs around
	// its pastes, and their median is reported: a slow moment of a shared
	// machine then weighs on both sides of a ratio.
	auto ratio_to = [](const std::vector<double>& floors, const std::vector<double>& times,
	                   const std::vector<double>* less) {
		std::vector<double> ratios;
		for (size_t i = 0; i < times.size(); i++)
			ratios.push_back((times[i] - (less != nullptr ? (*less)[i] : 0)) / floors[i]);
		return median(ratios);
	};
	const double null_ratio = ratio_to(floor_times, null_times, nullptr);
	const double file_ratio = ratio_to(floor_times, file_times, nullptr);
	const double own_ratio = ratio_to(floor_times, null_times, &host_times);
	const double cpu_ratio = ratio_to(floor_cpu, null_cpu, nullptr);
	struct stat trace_stat {};
	stat(trace.c_str(), &trace_stat);
	std::printf("files %d (median of %d rounds; ratios: median of each round's)\n", count,
	            options.rounds);
	std::printf("  floor, fsetxattr loop      %9.1f ms\n", floor_s * 1e3);
	std::printf("  paste, trace to /dev/null  %9.1f ms   %.2f x floor\n", null_s * 1e3, null_ratio);
	std::printf("  paste, trace to a file     %9.1f ms   %.2f x floor   (trace %.1f MiB)\n",
	            file_s * 1e3, file_ratio, trace_stat.st_size / 1048576.0);
	std::printf("  host alone (start, selection, loading)  %.1f ms; the paste's own part "
	            "%.1f ms = %.2f x floor\n",
	            host_s * 1e3, (null_s - host_s) * 1e3, own_ratio);
	// A run is only ever slowed by the rest of the machine, never sped up:
	// the fastest runs show each side's own cost with the least of that.
	const double fastest_floor = *std::min_element(all_floors.begin(), all_floors.end());
	std::printf("  fastest runs: floor %.1f ms; paste to /dev/null %.2f x, to a file %.2f x\n",
	            fastest_floor * 1e3,
	            *std::min_element(null_times.begin(), null_times.end()) / fastest_floor,
	            *std::min_element(file_times.begin(), file_times.end()) / fastest_floor);
	std::printf("  processor time: floor %.1f ms; paste to /dev/null %.1f ms = %.2f x floor\n",
	            median(floor_cpu) * 1e3, median(null_cpu) * 1e3, cpu_ratio);
	if (shell >= 0)
		std::printf("  setfattr, one per file     %9.1f ms   %.1f x the paste to /dev/null\n",
		            shell * 1e3, shell / null_s);
	const ssize_t message = selection_size(paths);
	std::printf("  paste peak RSS             %9ld KiB  (%+ld KiB over an empty selection; "
	            "selection message %.0f KiB flattened)\n",
	            peak_rss_kb, peak_rss_kb - empty_rss_kb, message / 1024.0);
	std::printf("  host alone peak RSS        %9ld KiB  (the paste adds %+ld KiB)\n", host_rss_kb,
	            peak_rss_kb - host_rss_kb);
	std::fflush(stdout);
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
		                     "[--rounds R] [--setfattr PATH|none]\n");
		return 2;
	}
	if (options.setfattr != "none" && access(options.setfattr.c_str(), X_OK) != 0) {
		std::fprintf(stderr,
		             "paste_bench: %s not found; the setfattr baseline is skipped "
		             "(install the attr package)\n",
		             options.setfattr.c_str());
		options.setfattr = "none";
	}

	char work_template[] = "/tmp/wellkit-bench-XXXXXX";
	if (mkdtemp(work_template) == nullptr) {
		std::perror("paste_bench: mkdtemp");
		return 1;
	}
	const std::string work = work_template;
	// A private boot volume, so the user's own clipboard is left alone.
	setenv("WELLKIT_BOOT", (work + "/boot").c_str(), 1);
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
		if (!measure(options, spawner, work, options.sizes[i], empty.peak_rss_kb)) {
			std::fprintf(stderr, "paste_bench: the run with %d files failed; see %s/stderr.txt\n",
			             options.sizes[i], work.c_str());
			result = 1;
		}
	}
	if (result == 0)
		remove_tree(work);
	return result;
}
