// An isolated environment for one end-to-end run: a temporary folder that
// holds the boot volume, the home folder and the input script, and the
// environment that points the programs at them.
#ifndef WELLKIT_TEST_ISOLATED_ENV_H
#define WELLKIT_TEST_ISOLATED_ENV_H

#include <map>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TempDir.h"

namespace wellkit::test {

class IsolatedEnv {
public:
	// Makes the temporary folder with home/ and data/ in it and writes
	// input_script to input.txt. The child environment sets
	// WELLKIT_BOOT=<root>/boot (not made: the platform makes it on first
	// use), WELLKIT_UI=headless, WELLKIT_INPUT=<root>/input.txt,
	// HOME=<root>/home, XDG_DATA_HOME=<root>/data and
	// XDG_STATE_HOME=<root>/state (where the undo journal goes), and removes
	// WELLKIT_FAULTS so that the outer environment injects nothing.
	explicit IsolatedEnv(const std::string& input_script = "");

	// False when the folder or the script could not be made.
	bool ok() const { return ok_; }
	const std::string& root() const { return dir_.path(); }
	// root() + "/" + relative.
	std::string file(const std::string& relative) const { return dir_.file(relative); }
	std::string boot() const { return dir_.file("boot"); }
	// The host path of a platform path inside the boot volume:
	// "/boot/home/x" gives <root>/boot/home/x.
	std::string boot_path(const std::string& platform_path) const;
	// The host path of "/boot/home/config/add-ons/Tracker".
	std::string tracker_addons() const;

	// Replaces the input script.
	[[nodiscard]] bool set_input(const std::string& script);
	// Sets one more variable for the child (kUnsetVariable removes it).
	void set(const std::string& name, const std::string& value) { env_[name] = value; }
	const std::map<std::string, std::string>& env() const { return env_; }

	RunResult run(const std::vector<std::string>& argv, const std::string& stdin_text = "",
	              std::chrono::milliseconds timeout = kDefaultRunTimeout) const;

private:
	TempDir dir_;
	std::map<std::string, std::string> env_;
	bool ok_ = false;
};

// Makes the folder and every missing parent (mode 0755). False on failure.
[[nodiscard]] bool make_dirs(const std::string& path);

} // namespace wellkit::test

#endif
