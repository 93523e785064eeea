// The build's output paths, compiled in by CMake.
#include "BuiltPaths.h"

#include <unistd.h>

namespace wellkit::test {

std::string host_path()
{
	return WELLKIT_HOST_PATH;
}

std::string addon_dir()
{
	return WELLKIT_ADDON_DIR;
}

std::string addon_path(const char* name)
{
	return addon_dir() + "/" + name;
}

std::string clipboard_tool_path()
{
	return WELLKIT_CLIPBOARD_TOOL_PATH;
}

std::vector<std::string> host_command(const std::string& folder, const std::string& addon,
                                      const std::vector<std::string>& selection)
{
	std::vector<std::string> argv = {host_path(), "--folder", folder, addon_path(addon.c_str())};
	argv.insert(argv.end(), selection.begin(), selection.end());
	return argv;
}

bool is_built(const std::string& path)
{
	return access(path.c_str(), X_OK) == 0;
}

} // namespace wellkit::test
