// The host cannot open a folder by (device, inode), so the stand-in keeps a
// process-wide index from the folder of every ref it makes to that folder's
// host path, checked with stat when used. Internal; any thread may call it.
#ifndef WELLKIT_REF_INDEX_H
#define WELLKIT_REF_INDEX_H

#include <SupportDefs.h>

#include <string>
#include <sys/types.h>

struct entry_ref;

namespace wellkit {

class RefIndex {
public:
	// Records that folder host_folder has this device and inode.
	static void remember(dev_t device, ino_t directory, const std::string& host_folder);
	// The host path of the folder; B_ENTRY_NOT_FOUND when unknown, gone or
	// no longer that folder.
	[[nodiscard]] static status_t folder(dev_t device, ino_t directory, std::string* host_folder);
};

// The host path of the entry the ref names. B_BAD_VALUE for a ref without a
// name, B_ENTRY_NOT_FOUND when its folder is unknown or gone.
[[nodiscard]] status_t path_for_ref(const entry_ref& ref, std::string* host_path);

// Fills ref for the host path (last component not followed) and records
// its folder. The entry need not exist.
[[nodiscard]] status_t ref_for_host_path(const std::string& host_path, entry_ref* ref);

} // namespace wellkit

#endif
