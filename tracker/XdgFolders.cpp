// Reading the XDG base folders from the environment.
#include "XdgFolders.h"

#include <cstdlib>

namespace wellkit {

namespace {

std::string absolute_variable(const char* name)
{
	const char* value = std::getenv(name);
	if (value == nullptr || value[0] != '/')
		return std::string();
	return value;
}

std::string base_folder(const char* variable, const std::string& home, const char* fallback)
{
	std::string folder = absolute_variable(variable);
	if (folder.empty() && !home.empty())
		folder = home + fallback;
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	return folder;
}

} // namespace

XdgFolders XdgFolders::from_environment()
{
	const std::string home = absolute_variable("HOME");
	XdgFolders folders;
	folders.data_home = base_folder("XDG_DATA_HOME", home, "/.local/share");
	folders.config_home = base_folder("XDG_CONFIG_HOME", home, "/.config");
	folders.state_home = base_folder("XDG_STATE_HOME", home, "/.local/state");
	return folders;
}

} // namespace wellkit
