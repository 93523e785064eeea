// The standard folders of the platform, all inside the boot volume.
#ifndef _FIND_DIRECTORY_H
#define _FIND_DIRECTORY_H

#include <SupportDefs.h>

class BPath;
class BVolume;

typedef enum {
	B_BEOS_ADDONS_DIRECTORY = 1002,
	B_COMMON_SETTINGS_DIRECTORY = 2010,
	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY = 3001,
	B_USER_ADDONS_DIRECTORY = 3002,
	B_USER_SETTINGS_DIRECTORY = 3006,
} directory_which;

// Sets path to the folder ("/boot/home", "/boot/home/config",
// "/boot/home/config/add-ons", "/boot/home/config/settings"; the common
// and user settings are one folder). Without create a missing folder is
// B_ENTRY_NOT_FOUND; with it the missing folders are made, mode 0700.
// B_BAD_VALUE for an unknown which or a NULL path; volume is ignored.
//
// B_BEOS_ADDONS_DIRECTORY, the system add-ons folder, belongs to the
// installation and not to the user's boot volume: it is the folder
// "add-ons" beside the platform library (PREFIX/lib/wellkit/add-ons once
// installed), set as its host path. It is never made: B_ENTRY_NOT_FOUND
// when it is missing, with or without create, as in a build tree, which has
// none.
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        BVolume* volume = NULL);

#endif
