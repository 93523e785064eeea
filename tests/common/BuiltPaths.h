// Where the build put the programs that end-to-end tests run.
#ifndef WELLKIT_TEST_BUILT_PATHS_H
#define WELLKIT_TEST_BUILT_PATHS_H

#include <string>
#include <vector>

namespace wellkit::test {

// The host program, build/bin/wellkit.
std::string host_path();

// The folder of the built add-ons, build/add-ons.
std::string addon_dir();

// One built add-on, build/add-ons/<name>.
std::string addon_path(const char* name);

// The clipboard tool of the harness (ClipboardTool.cpp).
std::string clipboard_tool_path();

// The host's command line that runs one add-on in the shown folder on the
// selected entries, first selected first.
std::vector<std::string> host_command(const std::string& folder, const std::string& addon,
                                      const std::vector<std::string>& selection);

// True when the file exists and is executable: tests of programs that a
// colleague has not built yet skip on false instead of failing.
bool is_built(const std::string& path);

} // namespace wellkit::test

#endif
