// Whether the programs and tools a test needs are there.
#include "Needs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "BuiltPaths.h"

namespace wellkit::test {

// Looks at the file system afresh on each call. The two functions that return text give a reason
// to skip, or "" when the need is met, which is the form WELLKIT_SKIP_IF_MISSING takes; on_path
// answers with a plain bool.
std::string not_built(std::initializer_list<const char*> programs)
{
	std::string missing;
	for (const char* program : programs) {
		const std::string path = std::string(program) == kHost ? host_path() : addon_path(program);
		if (is_built(path))
			continue;
		missing += missing.empty() ? "not built: " : ", ";
		missing += program;
	}
	return missing;
}

std::string no_other_file_system(const std::string& here)
{
	struct stat shm;
	if (stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || access("/dev/shm", W_OK) != 0)
		return "no writable /dev/shm";
	struct stat st;
	// Equal st_dev values mean that both paths lie on one file system.
	if (stat(here.c_str(), &st) != 0 || st.st_dev == shm.st_dev)
		return "/dev/shm is on the same file system as " + here;
	return "";
}

bool on_path(const std::string& program)
{
	const char* path = getenv("PATH");
	std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
	std::string dir;
	while (std::getline(dirs, dir, ':')) {
		// An empty PATH entry is passed over, although a shell would read it as the current
		// folder.
		if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
			return true;
	}
	return false;
}

} // namespace wellkit::test
