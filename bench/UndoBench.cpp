// Benchmark of the undo journal's cost to the Paste add-on. It pastes five
// pairs onto N files through the host, with the journal (the default) and
// with --no-undo, and sets both against the floor run beside them: a plain
// loop in this process that opens each file, sets the same five extended
// attributes with fsetxattr and closes it. Each is measured on fresh files
// (no attribute to keep: the journal's one listing a file tells) and on
// files whose five values are all replaced (each old value is read and
// kept). Each round runs, for each kind, the floor, the paste with the
// journal and the paste without (in turns, one round the one first, the
// next the other) and the floor again; a ratio is taken within
// its round against the mean of the round's two floors, and the medians of
// the rounds are reported. The journal goes to a folder of the benchmark's
// own (XDG_STATE_HOME), emptied between runs.
//
// usage: undo_bench --host PATH --addon PATH [--files N[,N...]]
//                   [--rounds R] [--host-option OPTION]...
// (a --host-option, such as --jobs=8, goes before the add-on in every
// paste). Exit status 0 when every run did its work (times are reported,
// never judged), 1 when a run failed or left wrong attributes, 2 on a
// usage error.

#include <Application.h>
#include <Clipboard.h>
#include <Message.h>

#include <fcntl.h>
#include <getopt.h>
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
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChildSpawner.h"
#include "ClipboardRecord.h"

namespace {

using wellkit::bench::ChildSpawner;
using wellkit::bench::count_lines;
using wellkit::bench::median;
using wellkit::bench::parse_counts;
using wellkit::bench::remove_tree;
using wellkit::bench::seconds_since;

struct Pair {
	const char* name;
	const char* value;
};

const Pair kPairs[] = {
    {"xdg.comment", "Scanned at the library, second batch"},
    {"xdg.tags", "archive,letters,1932"},
    {"xdg.origin.url", "https://example.org/collections/letters/1932/index.html"},
    {"xdg.creator", "Korvendal"},
    {"xdg.language", "en"},
};

// The value an earlier paste left on file `index`, different on every
// file, as a person's own comments and tags are.
std::string old_value(size_t index)
{
	return "an earlier value of file " + std::to_string(index) + ", kept by the journal";
}

struct Options {
	std::string host;
	std::string addon;
	std::vector<int> sizes = {10000, 100000};
	int rounds = 3;
	std::vector<std::string> host_options;
};

bool floor_loop(const std::vector<std::string>& paths, double* seconds)
{
	const auto start = std::chrono::steady_clock::now();
	for (const std::string& path : paths) {
		const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		for (const Pair& pair : kPairs) {
			const std::string name = std::string("user.") + pair.name;
			if (fsetxattr(fd, name.c_str(), pair.value, std::strlen(pair.value) + 1, 0) != 0) {
				close(fd);
				return false;
			}
		}
		close(fd);
	}
	*seconds = seconds_since(start);
	return true;
}

// Gives every file the state a kind of run starts from: no attribute at
// all (fresh), or the five names holding an earlier value.
bool prepare(const std::vector<std::string>& paths, bool fresh)
{
	for (size_t index = 0; index < paths.size(); index++) {
		const std::string& path = paths[index];
		const std::string old = old_value(index);
		for (const Pair& pair : kPairs) {
			const std::string name = std::string("user.") + pair.name;
			const int result =
			    fresh ? removexattr(path.c_str(), name.c_str())
			          : setxattr(path.c_str(), name.c_str(), old.c_str(), old.size() + 1, 0);
			if (result != 0 && !(fresh && errno == ENODATA))
				return false;
		}
	}
	return true;
}

bool files_hold_pairs(const std::vector<std::string>& paths)
{
	char buffer[4096];
	for (const std::string& path : paths) {
		for (const Pair& pair : kPairs) {
			const std::string name = std::string("user.") + pair.name;
			const ssize_t size = getxattr(path.c_str(), name.c_str(), buffer, sizeof buffer);
			if (size != ssize_t(std::strlen(pair.value) + 1) ||
			    std::memcmp(buffer, pair.value, size_t(size)) != 0)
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

bool parse_options(int argc, char** argv, Options* options)
{
	enum { kHost = 1, kAddon, kRounds, kFiles, kHostOption };
	static const option kOptions[] = {{"host", required_argument, nullptr, kHost},
	                                  {"addon", required_argument, nullptr, kAddon},
	                                  {"rounds", required_argument, nullptr, kRounds},
	                                  {"files", required_argument, nullptr, kFiles},
	                                  {"host-option", required_argument, nullptr, kHostOption},
	                                  {nullptr, 0, nullptr, 0}};
	opterr = 0;
	int chosen;
	while ((chosen = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
		const std::string value = optarg != nullptr ? optarg : "";
		switch (chosen) {
			case kHost: options->host = value; break;
			case kAddon: options->addon = value; break;
			case kRounds: options->rounds = std::max(1, std::atoi(value.c_str())); break;
			case kFiles:
				if (!parse_counts(value, 1000000, &options->sizes))
					return false;
				break;
			case kHostOption: options->host_options.push_back(value); break;
			default: return false;
		}
	}
	return optind == argc && !options->host.empty() && !options->addon.empty() &&
	       !options->sizes.empty();
}

// One kind of run (fresh or replacing) for one number of files, every
// round; false when a run failed.
bool measure_kind(const Options& options, ChildSpawner& spawner, const std::string& work,
                  const std::vector<std::string>& paths, const std::string& folder, bool fresh)
{
	const std::string state = work + "/state";
	const std::string err = work + "/stderr.txt";
	auto paste_argv = [&](bool journal) {
		std::vector<std::string> argv = {options.host, "--folder", folder};
		argv.insert(argv.end(), options.host_options.begin(), options.host_options.end());
		if (!journal)
			argv.push_back("--no-undo");
		argv.push_back(options.addon);
		argv.insert(argv.end(), paths.begin(), paths.end());
		return argv;
	};
	const std::vector<std::string> with_journal = paste_argv(true);
	const std::vector<std::string> without = paste_argv(false);
	std::vector<double> floors, journal_times, plain_times, journal_ratios, plain_ratios;
	for (int round = 0; round < options.rounds; round++) {
		double before = 0, after = 0;
		if (!prepare(paths, fresh) || !floor_loop(paths, &before) || !prepare(paths, fresh))
			return false;
		// The two pastes take turns at going first, so that neither always
		// follows the floor's writes.
		wellkit::bench::ChildRun journal, plain;
		for (int turn = 0; turn < 2; turn++) {
			const bool with = (turn == 0) == (round % 2 == 0);
			remove_tree(state);
			wellkit::bench::ChildRun& run = with ? journal : plain;
			run = spawner.run(with ? with_journal : without, "/dev/null", err);
			if (!run.ok || !files_hold_pairs(paths) || !prepare(paths, fresh)) {
				std::fprintf(stderr, "undo_bench: the paste %s failed:\n",
				             with ? "with its journal" : "with --no-undo");
				const std::string cat = "cat " + err;
				(void)std::system(cat.c_str());
				return false;
			}
		}
		if (!floor_loop(paths, &after))
			return false;
		const double floor_s = (before + after) / 2;
		floors.push_back(floor_s);
		journal_times.push_back(journal.seconds);
		plain_times.push_back(plain.seconds);
		journal_ratios.push_back(journal.seconds / floor_s);
		plain_ratios.push_back(plain.seconds / floor_s);
	}
	remove_tree(state);
	std::printf("  %-9s floor %8.1f ms   journal %8.1f ms = %.2f x floor   --no-undo %8.1f ms "
	            "= %.2f x floor\n",
	            fresh ? "fresh" : "replaced", median(floors) * 1e3, median(journal_times) * 1e3,
	            median(journal_ratios), median(plain_times) * 1e3, median(plain_ratios));
	return true;
}

bool measure(const Options& options, ChildSpawner& spawner, const std::string& work, int count)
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
	std::printf("%d files, %d rounds:\n", count, options.rounds);
	const bool ok = measure_kind(options, spawner, work, paths, folder, true) &&
	                measure_kind(options, spawner, work, paths, folder, false);
	remove_tree(folder);
	return ok;
}

} // namespace

int main(int argc, char** argv)
{
	Options options;
	if (!parse_options(argc, argv, &options)) {
		std::fprintf(stderr, "usage: undo_bench --host PATH --addon PATH [--files N[,N...]] "
		                     "[--rounds R] [--host-option OPTION]...\n");
		return 2;
	}
	char work_template[] = "/tmp/wellkit-undo-bench-XXXXXX";
	if (mkdtemp(work_template) == nullptr) {
		std::perror("undo_bench: mkdtemp");
		return 1;
	}
	const std::string work = work_template;
	// The kernel takes a quarter of the stack limit for a program's
	// arguments: 100,000 paths in /tmp need more than the usual 2 MiB.
	rlimit stack{};
	if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
	    stack.rlim_cur < (rlim_t(64) << 20)) {
		stack.rlim_cur = std::min<rlim_t>(rlim_t(64) << 20, stack.rlim_max);
		(void)setrlimit(RLIMIT_STACK, &stack);
	}
	// The children see the benchmark's own boot volume and state folder.
	setenv("WELLKIT_BOOT", (work + "/boot").c_str(), 1);
	setenv("XDG_STATE_HOME", (work + "/state").c_str(), 1);
	setenv("WELLKIT_UI", "headless", 1);
	ChildSpawner spawner;
	if (!spawner.start()) {
		std::fprintf(stderr, "undo_bench: cannot start the helper\n");
		return 1;
	}
	bool ok = true;
	{
		BApplication application("application/x-vnd.Wellkit-UndoBench");
		ok = fill_clipboard();
		if (!ok)
			std::fprintf(stderr, "undo_bench: cannot fill the clipboard\n");
	}
	for (size_t i = 0; ok && i < options.sizes.size(); i++)
		ok = measure(options, spawner, work, options.sizes[i]);
	remove_tree(work);
	return ok ? 0 : 1;
}
