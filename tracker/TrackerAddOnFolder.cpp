// Finding and listing the installed Tracker add-ons through the Storage Kit.
#include "TrackerAddOnFolder.h"

#include <BootVolume.h>
#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>

#include <algorithm>

namespace wellkit {

namespace {

const char kTrackerLeaf[] = "Tracker";
const char kFallbackPath[] = "/boot/home/config/add-ons/Tracker";

// True when the entry, followed through any links, is a regular file.
bool is_addon_file(const std::string& platform_path)
{
	BEntry entry(platform_path.c_str(), true);
	return entry.InitCheck() == B_OK && entry.Exists() && entry.IsFile();
}

} // namespace

std::string TrackerAddOnFolder::platform_path()
{
	BPath path;
	if (find_directory(B_USER_ADDONS_DIRECTORY, &path, true) != B_OK ||
	    path.Append(kTrackerLeaf) != B_OK || path.Path() == nullptr)
		return kFallbackPath;
	return path.Path();
}

std::vector<std::string> TrackerAddOnFolder::list()
{
	std::vector<std::string> names;
	std::string folder = platform_path();
	BDirectory directory(folder.c_str());
	if (directory.InitCheck() != B_OK)
		return names;
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK) {
		if (ref.name != nullptr && is_addon_file(folder + "/" + ref.name))
			names.emplace_back(ref.name);
	}
	std::sort(names.begin(), names.end());
	return names;
}

status_t TrackerAddOnFolder::find(const std::string& name, std::string* host_path)
{
	if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
		return B_ENTRY_NOT_FOUND;
	std::string platform = platform_path() + "/" + name;
	if (!is_addon_file(platform))
		return B_ENTRY_NOT_FOUND;
	*host_path = BootVolume::to_host(platform);
	return B_OK;
}

} // namespace wellkit
