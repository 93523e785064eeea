// The table of the file managers that take one file for each entry.
#include "FileManagerEntries.h"

namespace wellkit {

const FileManagerEntry kFileManagerEntries[4] = {
    // Nautilus
    {"nautilus/scripts", false, "", 0755, nautilus_script},
    // Nemo
    {"nemo/actions", true, ".nemo_action", 0644, nemo_action},
    // Dolphin; KIO runs a service menu only when it is executable.
    {"kio/servicemenus", true, ".desktop", 0755, dolphin_service_menu},
    // Caja and PCManFM-Qt
    {"file-manager/actions", true, ".desktop", 0644, file_manager_action},
};

std::string entry_file_name(const FileManagerEntry& manager, const std::string& id_prefix,
                            const std::string& name)
{
	if (!manager.named_by_id)
		return name;
	return id_prefix + menu_entry_id(name) + manager.suffix;
}

} // namespace wellkit
