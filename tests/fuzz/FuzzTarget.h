// What every fuzz target does when an input breaks what it checks: it
// names itself and what broke on standard error and aborts, which
// libFuzzer keeps as a finding and a regression run reports as a failure.
#ifndef WELLKIT_TESTS_FUZZ_FUZZ_TARGET_H
#define WELLKIT_TESTS_FUZZ_FUZZ_TARGET_H

#include <cstdio>
#include <cstdlib>

namespace fuzz_target {

// The target's name, as its messages begin ("key decoder fuzzer"); each
// target defines it.
extern const char kName[];

[[noreturn]] inline void give_up(const char* what)
{
	fprintf(stderr, "%s: %s\n", kName, what);
	abort();
}

} // namespace fuzz_target

#endif
