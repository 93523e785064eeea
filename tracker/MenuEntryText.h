// The text of one file-manager menu entry that runs an installed add-on,
// in each file manager's own format, and the quoting each format needs so
// that the host's path and the add-on's name reach wellkit exactly.
//
// Every entry runs
//   WELLKIT --log [--folder FOLDER | --folder-of-first] -- NAME SELECTION...
// with the shown folder and the selection filled in by the file manager,
// once for the whole selection: no line holds a code that stands for one
// file, since some managers run such a line once for each file.
// The selection always follows NAME, where the host takes every argument
// as a path, so a file name that starts with '-' stays a file name; file
// names are never pasted into a command by wellkit.
#ifndef WELLKIT_MENU_ENTRY_TEXT_H
#define WELLKIT_MENU_ENTRY_TEXT_H

#include <string>

namespace wellkit {

// The line that marks a file as written by `wellkit integrate` (as a
// comment, in the formats that have comments).
extern const char kMenuEntryMarker[];
// The line that marks the entries installed with wellkit, which only
// removing wellkit takes away.
extern const char kInstalledEntryMarker[];

struct MenuEntry {
	// The add-on's name in the Tracker add-ons folder: the ADDON argument.
	std::string name;
	// What the menu shows.
	std::string label;
	// The tooltip or comment, naming the add-on.
	std::string tooltip;
	// The absolute path of the wellkit program.
	std::string host;
	// The icon's name in the icon theme; empty for none.
	std::string icon;
	// Installed with wellkit rather than written by `wellkit integrate`:
	// marked with kInstalledEntryMarker instead of kMenuEntryMarker.
	bool installed = false;
};

// How the entry of one of the add-ons wellkit ships reads: one row an
// entry, in the order the menus list them. The label names the action in
// a user's words, with an ellipsis where the action opens a window.
struct MenuWording {
	const char* addon;
	const char* label;
	const char* tooltip;
};
extern const MenuWording kMenuWordings[3];

// The entry for the add-on `name` run by `host`: worded by its row of
// kMenuWordings, or, for any other add-on, labelled with its name.
MenuEntry menu_entry_for(const std::string& name, const std::string& host, const std::string& icon);

// A name made of letters, digits, '.' and '-', with every other byte
// written as '_' and two hexadecimal digits; different names give
// different ids. Used in file names and in Thunar's unique id.
std::string menu_entry_id(const std::string& name);

// The names and paths every format can carry in a label and in a command
// are the ones is_plain_text (TextEscaping.h) accepts: a name or path
// with a line end, a tab or an invalid byte is refused by the caller. The
// quoting for each format is TextEscaping.h's as well.

// The Nautilus script: a shell script that Nautilus runs in the shown
// folder with the selected files as its arguments. Nautilus drops the
// %-sequences from those, so when a selected path holds a '%' the script
// takes the files from NAUTILUS_SCRIPT_SELECTED_FILE_PATHS instead (a
// name with a line end taking a line more for each), if that list
// matches the arguments.
std::string nautilus_script(const MenuEntry& entry);

// The Nemo action (a .nemo_action key file): Exec with %P and %F, each
// path single-quoted by Nemo (Quote=single).
std::string nemo_action(const MenuEntry& entry);

// The Dolphin service menu (a .desktop file of type Service): Exec with
// %F and no --folder, since KIO has no field code for the shown folder:
// it starts a service without a Path in the folder of the first file, and
// the host takes the current folder.
std::string dolphin_service_menu(const MenuEntry& entry);

// The freedesktop file-manager action (a .desktop file of type Action,
// read by Caja and PCManFM-Qt): Exec with --folder-of-first and %F.
std::string file_manager_action(const MenuEntry& entry);

// Thunar's <action> element for uca.xml, from "<action>" to "</action>",
// its children indented by two tabs; `unique_id` identifies it. Its
// command has --folder-of-first and %F.
std::string thunar_action(const MenuEntry& entry, const std::string& unique_id);

} // namespace wellkit

#endif
