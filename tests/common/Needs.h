// What a test needs from this machine and this build that may be missing
// (a built program, a tool on the path), and the one way a test skips when
// it is.
#ifndef WELLKIT_TEST_NEEDS_H
#define WELLKIT_TEST_NEEDS_H

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace wellkit::test {

// The host's name among the programs that not_built() checks.
inline constexpr char kHost[] = "wellkit";

// Which of the named programs the build has not made: kHost stands for the
// host, any other name for the add-on of that name in the add-on folder.
// "not built: Snipwell, wellkit" names the missing ones in the order given;
// "" when every one is built.
std::string not_built(std::initializer_list<const char*> programs);

// Why /dev/shm cannot hold a folder on another file system than the one
// `here` is on: "no writable /dev/shm", or "/dev/shm is on the same file
// system as HERE"; "" when it can.
std::string no_other_file_system(const std::string& here);

// True when an executable file of that name is in a folder of PATH (or of
// /usr/bin:/bin when PATH is unset).
bool on_path(const std::string& program);

} // namespace wellkit::test

// Skips the running test (returning from the function it is in) with `why`
// as the reason, when `why` is not empty.
#define WELLKIT_SKIP_IF_MISSING(why)                                                               \
	do {                                                                                           \
		const std::string wellkit_missing = (why);                                                 \
		if (!wellkit_missing.empty())                                                              \
			GTEST_SKIP() << wellkit_missing;                                                       \
	} while (false)

// Skips the running test unless every named program is built (see
// not_built).
#define WELLKIT_SKIP_UNLESS_BUILT(...)                                                             \
	WELLKIT_SKIP_IF_MISSING(::wellkit::test::not_built({__VA_ARGS__}))

#endif
