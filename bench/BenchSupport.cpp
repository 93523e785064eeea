#include "BenchSupport.h"

#include <fstream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <getopt.h>
#include <unistd.h>

namespace wellkit::bench {

namespace {

int remove_entry(const char* path, const struct stat*, int, FTW*)
{
	return remove(path);
}

} // namespace

std::string load_average()
{
	std::ifstream file("/proc/loadavg");
	std::string line;
	if (!std::getline(file, line))
		return "unknown\n";
	return line + "\n";
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpu_seconds_of(const rusage& usage)
{
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

long count_lines(const std::string& path, const char* prefix)
{
	FILE* file = std::fopen(path.c_str(), "r");
	if (file == nullptr)
		return -1;
	long count = 0;
	const size_t length = std::strlen(prefix);
	char* line = nullptr;
	size_t capacity = 0;
	while (getline(&line, &capacity, file) >= 0) {
		if (std::strncmp(line, prefix, length) == 0)
			count++;
	}
	std::free(line);
	std::fclose(file);
	return count;
}

bool parse_counts(const std::string& text, long max, std::vector<int>* counts)
{
	counts->clear();
	for (const char* p = text.c_str(); *p != '\0';) {
		char* end = nullptr;
		const long n = std::strtol(p, &end, 10);
		if (end == p || n <= 0 || n > max)
			return false;
		counts->push_back(static_cast<int>(n));
		p = *end == ',' ? end + 1 : end;
	}
	return !counts->empty();
}

bool read_options(int argc, char** argv, const std::vector<const char*>& names,
                  const std::function<bool(size_t which, const std::string& value)>& take)
{
	std::vector<option> table;
	for (size_t i = 0; i < names.size(); i++)
		table.push_back({names[i], required_argument, nullptr, static_cast<int>(i) + 1});
	table.push_back({nullptr, 0, nullptr, 0});
	// The caller's usage line says what is wrong; getopt_long's own message
	// would only come before it.
	opterr = 0;
	int chosen;
	while ((chosen = getopt_long(argc, argv, "", table.data(), nullptr)) != -1) {
		if (chosen < 1 || static_cast<size_t>(chosen) > names.size() ||
		    !take(static_cast<size_t>(chosen) - 1, optarg != nullptr ? optarg : ""))
			return false;
	}
	return optind == argc;
}

void skip_if_missing(const char* bench, std::string* program, const char* what)
{
	if (*program == "none" || access(program->c_str(), X_OK) == 0)
		return;
	std::fprintf(stderr, "%s: %s not found; %s\n", bench, program->c_str(), what);
	*program = "none";
}

void remove_tree(const std::string& path)
{
	nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace wellkit::bench
