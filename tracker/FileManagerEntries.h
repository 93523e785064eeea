// The file managers that take one file for each add-on's menu entry, as
// one table: where the file goes, what it is called, its mode and the
// function that writes its text; and the six file managers, each with the
// entries it reads and where it shows them. Thunar, which keeps every
// action in one uca.xml, is merged apart (ThunarActions.h).
//
// Threads: constant data.
#ifndef WELLKIT_FILE_MANAGER_ENTRIES_H
#define WELLKIT_FILE_MANAGER_ENTRIES_H

#include <string>

#include "MenuEntryText.h"

namespace wellkit {

struct FileManagerEntry {
	// The folder of the files, under $XDG_DATA_HOME (and, for the
	// installed entries, under a folder of $XDG_DATA_DIRS).
	const char* folder;
	// Whether the file is named "wellkit-ID" followed by `suffix` (ID
	// being menu_entry_id(NAME)); else it is named by the entry's label,
	// which is what the menu shows.
	bool named_by_id;
	const char* suffix;
	unsigned mode;
	std::string (*text)(const MenuEntry& entry);
	// Whether the managers read `folder` under every folder of
	// $XDG_DATA_DIRS too, so that an entry installed with wellkit there
	// shows for every user.
	bool installable;
};

// Every such manager, in the order the entries are written.
extern const FileManagerEntry kFileManagerEntries[4];

// The leaf name of `entry`'s file for `manager`; `id_prefix` is the prefix
// of the entries' ids.
std::string entry_file_name(const FileManagerEntry& manager, const std::string& id_prefix,
                            const MenuEntry& entry);

// The leaf name of the entry installed with wellkit for the add-on `name`
// ("wellkit.ID" and the suffix): never the name of an entry that
// `wellkit integrate` writes, so either can be told from the other
// wherever it lies.
std::string installed_entry_file_name(const FileManagerEntry& manager, const std::string& name);

// Writes the installed entries of the add-ons of kMenuWordings, run by
// `host`, for every installable manager into `share` (PREFIX/share, or
// the same under a staging folder), each folder made as needed. A file
// that the user's entries have executable (Dolphin's service menu: KIO
// runs one only when it is executable or owned by root) keeps the bit
// only when `executable`, for an install that root will not own. Prints
// what it could not write on standard error; false then.
[[nodiscard]] bool write_installed_entries(const std::string& host, const std::string& share,
                                           bool executable);

// One of the file managers `wellkit integrate` serves.
struct FileManager {
	const char* name;
	// Its program, looked for on PATH to say whether it is installed.
	const char* program;
	// A program of the package it needs to show any entry, and that
	// package; null when it needs none.
	const char* needs_program;
	const char* needs_package;
	// Where its entries show, and their icons.
	const char* where;
	// The index of its entries in kFileManagerEntries; -1 for Thunar's
	// uca.xml.
	int entries;
};

extern const FileManager kFileManagers[6];

} // namespace wellkit

#endif
