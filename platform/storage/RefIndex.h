// The host cannot open a folder by (device, inode), so the stand-in keeps a
// process-wide index from the folder of every ref it makes to that folder's
// host path. For the folders refs were made for most recently it also keeps
// a path-only descriptor (O_PATH): the descriptor pins the folder's inode,
// so no other folder can take its (device, inode) while it is held, and its
// entries are opened relative to it, with no path walk, even after the
// folder was moved. Folders without a descriptor are checked against their
// recorded path when used: same device and inode and, where the file system
// records it, the same birth time, since a new folder may be given the
// inode number of a removed one. Internal; any thread may call it.
#ifndef WELLKIT_REF_INDEX_H
#define WELLKIT_REF_INDEX_H

#include <SupportDefs.h>

#include <memory>
#include <string>
#include <sys/types.h>

struct entry_ref;
struct stat;

namespace wellkit {

// A descriptor the index holds for one folder; closed when the last user
// lets go, so a caller may keep using it after the index dropped it.
class FolderDescriptor {
public:
	explicit FolderDescriptor(int fd) : fd_(fd) {}
	~FolderDescriptor();
	FolderDescriptor(const FolderDescriptor&) = delete;
	FolderDescriptor& operator=(const FolderDescriptor&) = delete;

	int fd() const { return fd_; }

private:
	int fd_;
};

class RefIndex {
public:
	// The most folders held with a descriptor at once; older ones keep
	// only their path.
	static const size_t kHeldFolders = 16;

	// Records that folder host_folder has this device and inode. A
	// descriptor already held for it is kept.
	static void remember(dev_t device, ino_t directory, const std::string& host_folder);
	// The host path of the folder; B_ENTRY_NOT_FOUND when unknown, gone or
	// no longer that folder. A held folder that moved is found at its new
	// path.
	[[nodiscard]] static status_t folder(dev_t device, ino_t directory, std::string* host_folder);
	// The held descriptor of the ref's folder, with the entry's host path
	// made from the folder's last recorded path (not checked); null when
	// the folder has none or the name is not one component.
	// host_path may be null when only the descriptor is wanted.
	static std::shared_ptr<const FolderDescriptor> held_entry(const entry_ref& ref,
	                                                          std::string* host_path);
	// Whether held_entry would find a descriptor, with the same host path,
	// for a caller that does not use the descriptor: a thread that found
	// the folder last and finds the index unchanged since takes no lock
	// and no reference.
	static bool holds_entry(const entry_ref& ref, std::string* host_path);
};

// The host path of the entry the ref names. B_BAD_VALUE for a ref without a
// name (or a name that is not one component), B_ENTRY_NOT_FOUND when its
// folder is unknown or gone.
[[nodiscard]] status_t path_for_ref(const entry_ref& ref, std::string* host_path);

// Fills ref for the host path (last component not followed) and records
// its folder. The entry need not exist. A folder already held costs one
// stat of the folder's path.
[[nodiscard]] status_t ref_for_host_path(const std::string& host_path, entry_ref* ref);

// The entry's own status (a final link not followed), as lstat gives it.
// B_BAD_VALUE and B_ENTRY_NOT_FOUND as for path_for_ref.
[[nodiscard]] status_t stat_for_ref(const entry_ref& ref, struct stat* st);

} // namespace wellkit

#endif
