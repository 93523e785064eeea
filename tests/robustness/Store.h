// Reads the clipboard's store straight from the boot volume of an isolated
// run, beside the programs under test, and tells whether its lock is free.
#ifndef WELLKIT_TEST_STORE_H
#define WELLKIT_TEST_STORE_H

#include <string>
#include <utility>
#include <vector>

namespace wellkit::test {

class Child;
class IsolatedEnv;

struct StoreState {
	bool present = false; // the store file exists
	bool whole = false;   // absent, or it unflattens as a message
	std::vector<std::string> names;
	std::vector<std::string> values;
	int other_fields = 0; // fields beside the record's two
	std::string bytes;    // the file as it is

	std::vector<std::pair<std::string, std::string>> pairs() const;
};

// The host folder of the system clipboard's store.
std::string store_folder(const std::string& boot);

StoreState read_store(const std::string& boot);

// True when nobody holds the store's cross-process lock (or it has no lock
// file yet).
bool store_lock_free(const std::string& boot);

// Starts `tool hold` (the harness's clipboard tool) in env and waits, for
// up to 30 s, until it says it holds the clipboard. False with *error set
// when it could not be started or never said so.
[[nodiscard]] bool start_clipboard_holder(const IsolatedEnv& env, const std::string& tool,
                                          Child* holder, std::string* error);

} // namespace wellkit::test

#endif
