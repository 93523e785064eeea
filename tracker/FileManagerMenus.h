// `wellkit integrate`: the installed add-ons in the Linux file managers'
// menus. For every add-on in the Tracker add-ons folder it writes an entry
// that runs `wellkit --log ... -- NAME` on the selected files into
//   Nautilus     $XDG_DATA_HOME/nautilus/scripts/LABEL
//   Nemo         $XDG_DATA_HOME/nemo/actions/wellkit-ID.nemo_action
//   Dolphin      $XDG_DATA_HOME/kio/servicemenus/wellkit-ID.desktop
//   Caja, PCManFM-Qt  $XDG_DATA_HOME/file-manager/actions/wellkit-ID.desktop
//   Thunar       the action with unique id wellkit-ID in
//                $XDG_CONFIG_HOME/Thunar/uca.xml; a user who has none
//                gets a copy of the first Thunar/uca.xml in
//                $XDG_CONFIG_DIRS (Thunar's defaults) with ours added
// (LABEL being what the menu shows, menu_entry_for(NAME).label), except
// where the entry installed with wellkit for that add-on
// (installed_entry_file_name) is in the same folder under $XDG_DATA_HOME
// or a folder of $XDG_DATA_DIRS: the manager shows that one already. It
// also exports the add-on's icons (from its resources) as
// $XDG_DATA_HOME/icons/hicolor/NxN/apps/wellkit-ID.png, ID being
// menu_entry_id(NAME). What it wrote is recorded in
// $XDG_STATE_HOME/wellkit/integrated, so that --remove takes exactly that
// away and a later run drops the entries of add-ons no longer installed;
// a uca.xml it made is removed when, without our actions, it holds just
// what it started from.
//
// A file it would write that is there already and was not written by it
// (not recorded, and without the marker line) is left alone and reported.
// A uca.xml that is not well-formed is never rewritten.
//
// Threads: one object, used on the main thread.
#ifndef WELLKIT_FILE_MANAGER_MENUS_H
#define WELLKIT_FILE_MANAGER_MENUS_H

#include <SupportDefs.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FileManagerEntries.h"
#include "IntegrationRecord.h"
#include "XdgFolders.h"

namespace wellkit {

class FileManagerMenus {
public:
	// The prefix of the unique ids and file names of the entries.
	static const char kIdPrefix[];

	// host: the absolute path of the wellkit program that the entries run.
	FileManagerMenus(std::string host, XdgFolders folders);

	// Writes or updates every entry, leaving files whose content is already
	// right untouched, and takes away the entries of add-ons no longer
	// installed. Prints on standard output, for each file manager, whether
	// it is installed (its program on PATH), where its entries show, and
	// each of its files, written, updated, unchanged or removed, or the
	// folder of the entries installed with wellkit that it shows instead;
	// then the icons and a closing line. Each problem goes to standard
	// error. Returns 0, or 1 when some entry could not be written or
	// removed (the others are).
	int integrate();

	// Takes away everything the record lists and our actions in uca.xml,
	// and the record itself. Returns 0, or 1 when something stayed.
	int remove();

	// The absolute path of the running program. B_OK or the failure.
	[[nodiscard]] static status_t running_program(std::string* path);

private:
	// Which part of integrate's report a file belongs to: an index of
	// kFileManagerEntries, Thunar's uca.xml or the icons.
	static constexpr int kThunarGroup = 4;
	static constexpr int kIconGroup = 5;

	struct WantedFile {
		std::string path;
		std::string contents;
		unsigned mode;
		int group;
	};

	std::string uca_path() const;
	// The text a new uca.xml starts from: the first Thunar/uca.xml of the
	// config folders, or an empty actions file when there is none or it
	// cannot be used (after a message). In FileManagerThunar.cpp.
	std::string thunar_seed() const;

	// Writes one wanted file unless it is right already; false after a
	// message when it cannot or may not.
	[[nodiscard]] bool put(const WantedFile& file, const std::set<std::string>& recorded,
	                       std::vector<std::string>* made_folders);
	// Removes a file this program wrote; true when it is gone.
	[[nodiscard]] bool take_away(const std::string& path);
	// The report's group of a file this program wrote.
	int group_of(const std::string& path) const;
	// One line about a file of `group`: kept for integrate's report, or
	// printed at once by remove.
	void note(int group, const std::string& line);
	// The folder under $XDG_DATA_HOME or $XDG_DATA_DIRS that holds the
	// entry installed with wellkit for the add-on `name` and `manager`;
	// empty when none does.
	std::string installed_entry_folder(const FileManagerEntry& manager,
	                                   const std::string& name) const;
	// Prints integrate's report, manager by manager.
	void report(const std::vector<std::set<std::string>>& installed_folders) const;
	// Puts the owned actions into uca.xml (all of ours out when empty).
	// In FileManagerThunar.cpp.
	[[nodiscard]] bool merge_thunar(const std::vector<std::pair<std::string, std::string>>& owned,
	                                IntegrationRecord* record,
	                                std::vector<std::string>* made_folders);

	std::string host_;
	XdgFolders folders_;
	int changed_ = 0;
	// Whether note() keeps the lines for the report.
	bool reporting_ = false;
	std::vector<std::vector<std::string>> notes_;
};

} // namespace wellkit

#endif
