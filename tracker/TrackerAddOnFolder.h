// The Tracker add-ons folder, "/boot/home/config/add-ons/Tracker": where
// installed add-ons are found by name and listed.
//
// Threads: any thread; nothing is cached.
#ifndef WELLKIT_TRACKER_ADD_ON_FOLDER_H
#define WELLKIT_TRACKER_ADD_ON_FOLDER_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace wellkit {

class TrackerAddOnFolder {
public:
	// The folder's platform path; the user add-ons folder is made when it
	// is missing, the Tracker folder inside it is not.
	static std::string platform_path();

	// The names of the entries that are add-on files (regular files, or
	// links that lead to one), sorted. Empty when the folder is missing.
	static std::vector<std::string> list();

	// The host path of the installed add-on `name` (a leaf name: no '/').
	// B_ENTRY_NOT_FOUND when the folder holds no add-on file of that name.
	[[nodiscard]] static status_t find(const std::string& name, std::string* host_path);
};

} // namespace wellkit

#endif
