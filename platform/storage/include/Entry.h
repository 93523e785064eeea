// entry_ref names an entry by its folder and leaf name; BEntry is a handle
// on one entry of the file system, which need not exist. Paths may be
// platform paths ("/boot/...", inside the boot volume) or host paths.
// One thread at a time may use one object.
#ifndef _ENTRY_H
#define _ENTRY_H

#include <StorageDefs.h>

#include <sys/types.h>

class BDirectory;
class BPath;

// device and directory identify the folder holding the entry (its st_dev
// and st_ino); name is the leaf, owned by the ref.
struct entry_ref {
	entry_ref();
	entry_ref(dev_t dev, ino_t dir, const char* name);
	entry_ref(const entry_ref& other);
	~entry_ref();

	// Replaces the name with a copy; B_NO_MEMORY on failure.
	status_t set_name(const char* name);

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const;
	entry_ref& operator=(const entry_ref& other);

	dev_t device;
	ino_t directory;
	char* name;
};

// Fills ref for the entry at path. The last component is not followed
// when it is a symbolic link: the ref names the link itself. The entry
// need not exist, but its folder must (else B_ENTRY_NOT_FOUND).
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry {
public:
	BEntry();
	// traverse true follows symbolic links to their final target.
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const char* path, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	~BEntry();

	BEntry& operator=(const BEntry& other);

	// Aim the entry. The entry itself need not exist, its folder must:
	// B_ENTRY_NOT_FOUND otherwise; B_LINK_LIMIT for a loop of links while
	// traversing; B_BAD_VALUE for NULL or empty input.
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	// path relative to dir; an absolute path ignores dir.
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const;

	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	// Copies the leaf name into buffer (B_FILE_NAME_LENGTH bytes).
	status_t GetName(char* buffer) const;
	// Opens the folder holding the entry.
	status_t GetParent(BDirectory* dir) const;
	status_t GetParent(BEntry* entry) const;

	// Moves the entry into dir under path (relative to dir; NULL keeps the
	// name). An existing entry of the target name is replaced when clobber
	// is true (a folder only when empty: else B_DIRECTORY_NOT_EMPTY) and
	// refused with B_FILE_EXISTS otherwise. Across file systems a regular
	// file or link is copied (data, mode and attributes) and the original
	// removed; a folder then fails with B_NOT_ALLOWED. An original that
	// cannot be removed (its folder is not writable, or it is a link of
	// /proc) fails the move with that error, and the copy is taken back:
	// the entry it replaced is there again, so both folders are as they
	// were. On success the entry names the new place.
	status_t MoveTo(BDirectory* dir, const char* path = NULL, bool clobber = false);
	// Removes the entry (an empty folder, a file or a link) from the disk.
	status_t Remove();

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const;

	// The host path this entry stands for. Internal to the stand-in.
	const char* _HostPath() const;

private:
	status_t _SetHostPath(const char* host, bool traverse);

	status_t fStatus;
	char* fHostPath;
};

#endif
