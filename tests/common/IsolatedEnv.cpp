// The isolated environment of one end-to-end run.
#include "IsolatedEnv.h"

#include <sys/stat.h>

#include <cerrno>

namespace wellkit::test {

IsolatedEnv::IsolatedEnv(const std::string& input_script)
{
	if (!dir_.ok())
		return;
	ok_ = make_dirs(file("home")) && make_dirs(file("data")) && set_input(input_script);
	env_["WELLKIT_BOOT"] = boot();
	env_["WELLKIT_UI"] = "headless";
	env_["WELLKIT_INPUT"] = file("input.txt");
	env_["HOME"] = file("home");
	env_["XDG_DATA_HOME"] = file("data");
	env_["XDG_STATE_HOME"] = file("state");
	env_["WELLKIT_FAULTS"] = kUnsetVariable;
}

std::string IsolatedEnv::boot_path(const std::string& platform_path) const
{
	const std::string volume = "/boot";
	if (platform_path.compare(0, volume.size(), volume) != 0)
		return platform_path;
	return boot() + platform_path.substr(volume.size());
}

std::string IsolatedEnv::tracker_addons() const
{
	return boot_path("/boot/home/config/add-ons/Tracker");
}

bool IsolatedEnv::set_input(const std::string& script)
{
	return write_file(file("input.txt"), script);
}

RunResult IsolatedEnv::run(const std::vector<std::string>& argv, const std::string& stdin_text,
                           std::chrono::milliseconds timeout) const
{
	return run_process(argv, env_, stdin_text, timeout);
}

bool make_dirs(const std::string& path)
{
	if (path.empty())
		return false;
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string prefix = path.substr(0, slash);
		if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
			return false;
		if (slash == std::string::npos)
			break;
	}
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace wellkit::test
