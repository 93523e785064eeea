// The table of the file managers that take one file for each entry, the
// entries installed with wellkit, and the managers themselves.
#include "FileManagerEntries.h"

#include <TextEscaping.h>

#include <cstdio>

#include "UserFiles.h"

namespace wellkit {

const FileManagerEntry kFileManagerEntries[4] = {
    // Nautilus reads its scripts from the user's folder only.
    {"nautilus/scripts", false, "", 0755, nautilus_script, false},
    // Nemo
    {"nemo/actions", true, ".nemo_action", 0644, nemo_action, true},
    // Dolphin; KIO runs a service menu of the user's only when it is
    // executable.
    {"kio/servicemenus", true, ".desktop", 0755, dolphin_service_menu, true},
    // Caja (with caja-actions) and PCManFM-Qt
    {"file-manager/actions", true, ".desktop", 0644, file_manager_action, true},
};

const FileManager kFileManagers[6] = {
    {"Thunar", "thunar", nullptr, nullptr,
     "its context menu, with icons only where GTK shows menu images", -1},
    {"Nautilus", "nautilus", nullptr, nullptr,
     "the Scripts submenu of its context menu, without icons", 0},
    {"Nemo", "nemo", nullptr, nullptr, "its context menu, without icons", 1},
    {"Dolphin", "dolphin", nullptr, nullptr, "the Actions submenu of its context menu, with icons",
     2},
    {"Caja", "caja", "caja-actions-run", "caja-actions",
     "the \"Caja-Actions actions\" submenu of its context menu, without icons", 3},
    {"PCManFM-Qt", "pcmanfm-qt", nullptr, nullptr, "its context menu, with icons", 3},
};

std::string entry_file_name(const FileManagerEntry& manager, const std::string& id_prefix,
                            const MenuEntry& entry)
{
	if (!manager.named_by_id)
		return entry.label;
	return id_prefix + menu_entry_id(entry.name) + manager.suffix;
}

std::string installed_entry_file_name(const FileManagerEntry& manager, const std::string& name)
{
	return "wellkit." + menu_entry_id(name) + manager.suffix;
}

bool write_installed_entries(const std::string& host, const std::string& share, bool executable)
{
	bool ok = true;
	std::vector<MenuEntry> entries;
	for (const MenuWording& wording : kMenuWordings)
		entries.push_back(menu_entry_for(wording.addon, host, "wellkit"));
	entries.push_back(undo_menu_entry(host, "wellkit"));
	for (MenuEntry& entry : entries) {
		entry.installed = true;
		for (const FileManagerEntry& manager : kFileManagerEntries) {
			if (!manager.installable)
				continue;
			const std::string folder = share + "/" + manager.folder;
			const unsigned mode = executable ? manager.mode : manager.mode & ~0111u;
			std::vector<std::string> made;
			const ErrorOr<void> written = replace_file_in_folders(
			    folder + "/" + installed_entry_file_name(manager, entry.name), manager.text(entry),
			    mode, 0755, &made);
			if (written.is_error()) {
				std::fprintf(stderr, "wellkit: cannot write %s\n",
				             readable_text(written.error().message()).c_str());
				ok = false;
			}
		}
	}
	return ok;
}

} // namespace wellkit
