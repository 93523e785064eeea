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

// Both lookups go through the paths folders() builds afresh on each call and keep what
// is_addon_file accepts. list() gathers names from each folder before sorting them, while find()
// stops at the first match, so the order of folders() decides which file wins.
const char kTrackerLeaf[] = "Tracker";
const char kFallbackPath[] = "/boot/home/config/add-ons/Tracker";

// True when the entry, followed through any links, is a regular file.
bool is_addon_file(const std::string& path)
{
	BEntry entry(path.c_str(), true);
	return entry.InitCheck() == B_OK && entry.Exists() && entry.IsFile();
}

// The folders to search, the user's first; the system one only when the
// installation has it.
std::vector<std::string> folders()
{
	std::vector<std::string> searched = {TrackerAddOnFolder::platform_path()};
	std::string system = TrackerAddOnFolder::system_path();
	if (!system.empty())
		searched.push_back(system);
	return searched;
}

bool valid_name(const std::string& name)
{
	// Joined to a folder, "../x" would lead out of it and an empty name would give the folder
	// itself.
	return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::string TrackerAddOnFolder::platform_path()
{
	BPath path;
	// A failure at any step gives the fixed path, so folders() can use the result without a check.
	if (find_directory(B_USER_ADDONS_DIRECTORY, &path, true) != B_OK ||
	    path.Append(kTrackerLeaf) != B_OK || path.Path() == nullptr)
		return kFallbackPath;
	return path.Path();
}

std::string TrackerAddOnFolder::system_path()
{
	BPath path;
	if (find_directory(B_BEOS_ADDONS_DIRECTORY, &path) != B_OK ||
	    path.Append(kTrackerLeaf) != B_OK || path.Path() == nullptr)
		return "";
	return path.Path();
}

std::vector<std::string> TrackerAddOnFolder::list()
{
	std::vector<std::string> names;
	for (const std::string& folder : folders()) {
		BDirectory directory(folder.c_str());
		// A Tracker folder that is missing is skipped, and the other one is still listed.
		if (directory.InitCheck() != B_OK)
			continue;
		entry_ref ref;
		while (directory.GetNextRef(&ref) == B_OK) {
			if (ref.name != nullptr && is_addon_file(folder + "/" + ref.name))
				names.emplace_back(ref.name);
		}
	}
	std::sort(names.begin(), names.end());
	// unique() drops only neighbouring duplicates, so the sort must come first: b, a, b becomes a,
	// b, b and then a, b.
	names.erase(std::unique(names.begin(), names.end()), names.end());
	return names;
}

status_t TrackerAddOnFolder::find(const std::string& name, std::string* host_path)
{
	if (!valid_name(name))
		return B_ENTRY_NOT_FOUND;
	for (const std::string& folder : folders()) {
		std::string path = folder + "/" + name;
		if (is_addon_file(path)) {
			*host_path = BootVolume::to_host(path);
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

} // namespace wellkit
