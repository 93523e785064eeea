// The file managers that take one file for each add-on's menu entry, as
// one table: where the file goes, what it is called, its mode and the
// function that writes its text. Thunar, which keeps every action in one
// uca.xml, is merged apart (ThunarActions.h).
//
// Threads: constant data.
#ifndef WELLKIT_FILE_MANAGER_ENTRIES_H
#define WELLKIT_FILE_MANAGER_ENTRIES_H

#include <string>

#include "MenuEntryText.h"

namespace wellkit {

struct FileManagerEntry {
	// The folder of the files, under $XDG_DATA_HOME.
	const char* folder;
	// Whether the file is named "wellkit-ID" followed by `suffix` (ID
	// being menu_entry_id(NAME)); else it is named NAME, the menu label.
	bool named_by_id;
	const char* suffix;
	unsigned mode;
	std::string (*text)(const MenuEntry& entry);
};

// Every such manager, in the order the entries are written.
extern const FileManagerEntry kFileManagerEntries[4];

// The leaf name of the add-on `name`'s entry for `manager`; `id_prefix`
// is the prefix of the entries' ids.
std::string entry_file_name(const FileManagerEntry& manager, const std::string& id_prefix,
                            const std::string& name);

} // namespace wellkit

#endif
