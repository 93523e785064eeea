// Shared pieces of the robustness tests: a seeded
// random source that names its seed, run counts that a script may raise,
// and attribute snapshots of fixture files.
#ifndef WELLKIT_TEST_ROBUSTNESS_FIXTURE_H
#define WELLKIT_TEST_ROBUSTNESS_FIXTURE_H

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace wellkit::test {

using Attributes = std::map<std::string, std::string>;

// The value of an integer environment variable, or fallback when it is
// unset or not a positive number.
long env_count(const char* name, long fallback);

// The seed of this run: WELLKIT_ROBUSTNESS_SEED when set, else the clock.
// Printed, so a failing run can be repeated.
uint32_t robustness_seed();

// Every user attribute of the file, name to bytes.
Attributes attributes_of(const std::string& path);

// Sets every attribute of the map on the file; false on any failure.
[[nodiscard]] bool set_attributes(const std::string& path, const Attributes& attributes);

// Removes every user attribute of the file.
void clear_attributes(const std::string& path);

// The value as the platform's string: the bytes before the first NUL.
std::string as_text(const std::string& bytes);

} // namespace wellkit::test

#endif
