// find_directory: the standard folders of the boot volume.
#include <FindDirectory.h>

#include <BootVolume.h>
#include <ErrnoStatus.h>
#include <Path.h>
#include <SystemCalls.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

using wellkit::BootVolume;

namespace {

const char* platform_folder(directory_which which)
{
	switch (which) {
		case B_USER_DIRECTORY: return "/boot/home";
		case B_USER_CONFIG_DIRECTORY: return "/boot/home/config";
		case B_USER_ADDONS_DIRECTORY: return "/boot/home/config/add-ons";
		case B_COMMON_SETTINGS_DIRECTORY:
		case B_USER_SETTINGS_DIRECTORY: return "/boot/home/config/settings";
		case B_BEOS_ADDONS_DIRECTORY: break;
	}
	return NULL;
}

// The system add-ons folder: "add-ons" in the folder this library was
// loaded from, its links resolved. B_ENTRY_NOT_FOUND when it is missing or
// not a folder, or when the library's own file cannot be named.
status_t system_addons_folder(std::string* host)
{
	std::string folder;
	if (wellkit::platform_library_folder(&folder) != B_OK)
		return B_ENTRY_NOT_FOUND;
	folder += folder == "/" ? "add-ons" : "/add-ons";
	char resolved[PATH_MAX];
	if (realpath(folder.c_str(), resolved) == nullptr)
		return B_ENTRY_NOT_FOUND;
	struct stat st;
	if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
		return B_ENTRY_NOT_FOUND;
	*host = resolved;
	return B_OK;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool create, BVolume*)
{
	if (which == B_BEOS_ADDONS_DIRECTORY && path != NULL) {
		std::string host;
		status_t status = system_addons_folder(&host);
		return status != B_OK ? status : path->SetTo(host.c_str());
	}
	const char* folder = platform_folder(which);
	if (folder == NULL || path == NULL)
		return B_BAD_VALUE;
	status_t status = BootVolume::ensure_created();
	std::string host;
	if (status == B_OK)
		status = BootVolume::to_host(folder, &host);
	// The host folder and any missing folder between it and the volume,
	// each 0700.
	if (status == B_OK && create)
		status = wellkit::make_folder_chain(host, 0700);
	if (status != B_OK)
		return status;
	struct stat st;
	if (stat(host.c_str(), &st) != 0)
		return wellkit::status_from_last_errno();
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	// The settings folder holds what the user's programs read back as
	// their own: another user's, or one others may write, is not used.
	if (which == B_USER_SETTINGS_DIRECTORY || which == B_COMMON_SETTINGS_DIRECTORY) {
		status = BootVolume::check_owner(host, st, "settings folder");
		if (status != B_OK)
			return status;
	}
	return path->SetTo(folder);
}
