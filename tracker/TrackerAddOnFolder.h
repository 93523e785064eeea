// The Tracker add-ons folders: the user's, "/boot/home/config/add-ons/Tracker",
// and the installation's, "Tracker" in the system add-ons folder. Add-ons
// are found by name and listed from both; the user's come first, so a
// user's add-on hides a system one of the same name.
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
	// The user's folder's platform path; the user add-ons folder is made
	// when it is missing, the Tracker folder inside it is not.
	static std::string platform_path();

	// The host path of the system Tracker add-ons folder, or "" when the
	// installation has none (a build tree).
	static std::string system_path();

	// The names of the entries of either folder that are add-on files
	// (regular files, or links that lead to one), sorted, each once.
	// Empty when neither folder holds one.
	static std::vector<std::string> list();

	// The host path of the installed add-on `name` (a leaf name: no '/'),
	// from the user's folder, else from the system one. B_ENTRY_NOT_FOUND
	// when neither holds an add-on file of that name.
	[[nodiscard]] static status_t find(const std::string& name, std::string* host_path);
};

} // namespace wellkit

#endif
