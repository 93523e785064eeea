// Where the build put the programs that end-to-end tests run.
#ifndef WELLKIT_TEST_BUILT_PATHS_H
#define WELLKIT_TEST_BUILT_PATHS_H

#include <string>

namespace wellkit::test {

// The host program, build/bin/wellkit.
std::string host_path();

// The folder of the built add-ons, build/add-ons.
std::string addon_dir();

// One built add-on, build/add-ons/<name>.
std::string addon_path(const char* name);

// True when the file exists and is executable: tests of programs that a
// colleague has not built yet skip on false instead of failing.
bool is_built(const std::string& path);

} // namespace wellkit::test

#endif
