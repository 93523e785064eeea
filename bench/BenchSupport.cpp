#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>

namespace wellkit::bench {

namespace {

int remove_entry(const char* path, const struct stat*, int, FTW*)
{
	return remove(path);
}

} // namespace

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

void remove_tree(const std::string& path)
{
	nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace wellkit::bench
