// find_directory: the standard folders of the boot volume.
#include <FindDirectory.h>

#include <BootVolume.h>
#include <ErrnoStatus.h>
#include <Path.h>

#include <cerrno>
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
	}
	return NULL;
}

// Makes the host folder and any missing folder between it and the volume,
// each 0700.
status_t make_folders(const std::string& volume, const std::string& host)
{
	for (size_t slash = host.find('/', volume.size() + 1);; slash = host.find('/', slash + 1)) {
		std::string step = slash == std::string::npos ? host : host.substr(0, slash);
		if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
			return wellkit::status_from_last_errno();
		if (slash == std::string::npos)
			return B_OK;
	}
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool create, BVolume*)
{
	const char* folder = platform_folder(which);
	if (folder == NULL || path == NULL)
		return B_BAD_VALUE;
	status_t status = BootVolume::ensure_created();
	std::string volume, host;
	if (status == B_OK)
		status = BootVolume::root(&volume);
	if (status == B_OK)
		status = BootVolume::to_host(folder, &host);
	if (status == B_OK && create)
		status = make_folders(volume, host);
	if (status != B_OK)
		return status;
	struct stat st;
	if (stat(host.c_str(), &st) != 0)
		return wellkit::status_from_last_errno();
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	return path->SetTo(folder);
}
