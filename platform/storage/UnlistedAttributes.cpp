// The record of attribute listings that failed in this process.
#include <UnlistedAttributes.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace wellkit {

namespace {

// Prints one line on standard error for each distinct path reported and keeps the earliest for
// later callers, all under one mutex.
std::mutex mutex;
std::set<std::string> unlisted;
std::string first;

} // namespace

void note_unlisted_attributes(const std::string& host_path, int error)
{
	std::lock_guard<std::mutex> guard(mutex);
	// A path already in the set stays silent, even with a different error.
	if (!unlisted.insert(host_path).second)
		return;
	// The set is sorted by path, so it cannot tell which came first.
	if (first.empty())
		first = host_path;
	const std::string why = error == E2BIG
	                            ? "the list is longer than the 65,536 bytes the system hands out"
	                            : std::strerror(error);
	std::fprintf(stderr, "wellkit: cannot list the attribute names of %s: %s\n", host_path.c_str(),
	             why.c_str());
}

std::string first_unlisted_attributes()
{
	std::lock_guard<std::mutex> guard(mutex);
	// Copied while the lock is held; empty until a path is noted.
	return first;
}

} // namespace wellkit
