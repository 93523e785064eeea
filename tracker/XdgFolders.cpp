// Reading the XDG base folders from the environment.
#include "XdgFolders.h"

#include <cstdlib>

namespace wellkit {

namespace {

// An unset, empty or relative value all come back as an empty string, so callers need only test
// empty(); an empty value fails the '/' test on its terminating NUL.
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
	// Stopping at one character keeps the root folder "/" from becoming empty, which would read as
	// no folder.
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	return folder;
}

// The absolute entries of a ':'-separated list, without trailing '/'.
std::vector<std::string> absolute_entries(const char* list)
{
	std::vector<std::string> entries;
	std::string rest = list == nullptr ? "" : list;
	size_t at = 0;
	// With "/a/:b:/c" (size 8), at goes 0, 4, 6, then 9, which ends the loop: "/a" and "/c" are
	// kept in order and the relative "b" is dropped. An empty list takes one pass and adds
	// nothing.
	while (at <= rest.size()) {
		size_t end = rest.find(':', at);
		if (end == std::string::npos)
			end = rest.size();
		std::string entry = rest.substr(at, end - at);
		at = end + 1;
		while (entry.size() > 1 && entry.back() == '/')
			entry.pop_back();
		if (!entry.empty() && entry[0] == '/')
			entries.push_back(entry);
	}
	return entries;
}

} // namespace

XdgFolders XdgFolders::from_environment()
{
	const std::string home = absolute_variable("HOME");
	XdgFolders folders;
	folders.data_home = base_folder("XDG_DATA_HOME", home, "/.local/share");
	folders.config_home = base_folder("XDG_CONFIG_HOME", home, "/.config");
	folders.state_home = base_folder("XDG_STATE_HOME", home, "/.local/state");
	folders.config_dirs = absolute_entries(std::getenv("XDG_CONFIG_DIRS"));
	// The default also applies when the variable is set but holds no absolute entry.
	if (folders.config_dirs.empty())
		folders.config_dirs.push_back("/etc/xdg");
	folders.data_dirs = absolute_entries(std::getenv("XDG_DATA_DIRS"));
	if (folders.data_dirs.empty())
		folders.data_dirs = {"/usr/local/share", "/usr/share"};
	return folders;
}

} // namespace wellkit
