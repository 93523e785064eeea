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

bool is_built(const std::string& path)
{
	return access(path.c_str(), X_OK) == 0;
}

} // namespace wellkit::test
