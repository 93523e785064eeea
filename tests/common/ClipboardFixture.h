// The system clipboard of an isolated environment, through the harness's
// clipboard tool.
#ifndef WELLKIT_TEST_CLIPBOARD_FIXTURE_H
#define WELLKIT_TEST_CLIPBOARD_FIXTURE_H

#include <string>
#include <vector>

#include "IsolatedEnv.h"
#include "RunProcess.h"

namespace wellkit::test {

// Runs the clipboard tool in env with these arguments ("set" and its
// items, "show" or "dump").
RunResult run_clipboard_tool(const IsolatedEnv& env, const std::vector<std::string>& args);

// What the tool's "show" prints for a clipboard that holds only the
// attribute record with these names and values (a field without items is
// absent).
std::string shown_record(const std::vector<std::string>& names,
                         const std::vector<std::string>& values);

} // namespace wellkit::test

#endif
