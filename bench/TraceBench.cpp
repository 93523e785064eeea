// Benchmark of the host's printf and puts (tracker/TracePrintf.h), which
// write the add-ons' trace. It writes the lines the Paste add-on prints for
// each file (three lines of plain text and five "Written:" lines) for N
// files to standard output, sent to /dev/null with a 256 KiB buffer as the
// host sets it up for a file or a pipe, and times beside it the same calls
// made to the C library's own printf and puts (found past this program,
// which defines its own as the host does), the baseline. Rounds interleave
// the two; the median time of each, its time a line and the median of the
// rounds' ratios to the baseline are reported. It also checks that both
// wrote the same number of bytes. Times are reported, never judged.
//
// usage: trace_bench [--files N] [--rounds R]
// Exit status 0 when both wrote the same bytes, 1 when they did not, 2 on
// a usage error.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

using wellkit::bench::kPairs;
using wellkit::bench::median;
using wellkit::bench::Pair;
using wellkit::bench::seconds_since;

constexpr int kLinesAFile = 3 + 5;

using PrintfCall = int (*)(const char*, ...);
using PutsCall = int (*)(const char*);

// The calls one side makes.
struct Calls {
	PrintfCall printf_call;
	PutsCall puts_call;
};

// One file's lines; the bytes written.
long one_file(const Calls& calls)
{
	long bytes = 0;
	for (const char* line : {"LOCK()", "clipper is not NULL. Good.", "Unlock()"})
		bytes += calls.puts_call(line);
	for (const Pair& pair : kPairs) {
		const int length = int(std::strlen(pair.value)) + 1;
		bytes += calls.printf_call("Written: '%s'\t'%s'\t%d written bytes.\n", pair.name,
		                           pair.value, length);
	}
	return bytes;
}

struct Run {
	double seconds = 0;
	long bytes = 0;
};

Run write_files(int files, const Calls& calls)
{
	Run run;
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < files; i++)
		run.bytes += one_file(calls);
	std::fflush(stdout);
	run.seconds = seconds_since(start);
	return run;
}

bool parse_count(const char* text, int* value)
{
	char* end = nullptr;
	const long parsed = std::strtol(text, &end, 10);
	if (end == text || *end != '\0' || parsed <= 0 || parsed > 100000000)
		return false;
	*value = int(parsed);
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	int files = 100000;
	int rounds = 7;
	for (int i = 1; i < argc; i++) {
		const std::string option = argv[i];
		if (i + 1 < argc && option == "--files" && parse_count(argv[i + 1], &files)) {
			i++;
		} else if (i + 1 < argc && option == "--rounds" && parse_count(argv[i + 1], &rounds)) {
			i++;
		} else {
			std::fprintf(stderr, "usage: trace_bench [--files N] [--rounds R]\n");
			return 2;
		}
	}
	// The C library's printf and puts, which this program's own (the
	// host's) hide from a plain call.
	const Calls libc = {reinterpret_cast<PrintfCall>(dlsym(RTLD_NEXT, "printf")),
	                    reinterpret_cast<PutsCall>(dlsym(RTLD_NEXT, "puts"))};
	const Calls host = {&printf, &puts};
	if (libc.printf_call == nullptr || libc.puts_call == nullptr) {
		std::fprintf(stderr, "trace_bench: the C library's printf or puts is not found\n");
		return 1;
	}
	// The report goes where standard output went; the lines go to
	// /dev/null.
	const int report_fd = dup(STDOUT_FILENO);
	FILE* report = report_fd < 0 ? nullptr : fdopen(report_fd, "w");
	if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
		std::perror("trace_bench: standard output");
		return 1;
	}
	std::vector<char> buffer(256 * 1024);
	std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());

	std::vector<double> libc_times;
	std::vector<double> host_times;
	std::vector<double> ratios;
	bool same = true;
	for (int round = 0; round < rounds; round++) {
		const Run theirs = write_files(files, libc);
		const Run ours = write_files(files, host);
		same = same && theirs.bytes == ours.bytes;
		libc_times.push_back(theirs.seconds);
		host_times.push_back(ours.seconds);
		ratios.push_back(ours.seconds / theirs.seconds);
	}
	std::fclose(stdout);

	const double lines = double(files) * kLinesAFile;
	std::fprintf(report, "trace lines of %d files, %d rounds (medians); load average %s", files,
	             rounds, wellkit::bench::load_average().c_str());
	std::fprintf(report, "  C library printf and puts %8.2f ms  %6.1f ns a line  1.00 x\n",
	             median(libc_times) * 1e3, median(libc_times) * 1e9 / lines);
	std::fprintf(report, "  host printf and puts      %8.2f ms  %6.1f ns a line  %.2f x\n",
	             median(host_times) * 1e3, median(host_times) * 1e9 / lines, median(ratios));
	std::fclose(report);
	if (!same) {
		std::fprintf(stderr, "trace_bench: the two wrote different byte counts\n");
		return 1;
	}
	return 0;
}
