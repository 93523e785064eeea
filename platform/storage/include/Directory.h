// BDirectory: an open folder whose entries can be listed and made. The
// listing is taken when a walk starts (after SetTo or Rewind) and is sorted
// by name; "." and ".." are left out. One thread at a time may use one
// object.
#ifndef _DIRECTORY_H
#define _DIRECTORY_H

#include <Node.h>

#include <string>
#include <vector>

class BEntry;
class BFile;

class BDirectory : public BNode {
public:
	BDirectory();
	BDirectory(const entry_ref* ref);
	BDirectory(const char* path);
	BDirectory(const BDirectory* dir, const char* path);
	BDirectory(const BDirectory& other);
	~BDirectory() override;

	BDirectory& operator=(const BDirectory& other);

	// Opens the folder (a final symbolic link is followed). B_NOT_A_DIRECTORY
	// for anything else, B_ENTRY_NOT_FOUND when missing.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	void Unset() override;

	// The entry of this folder itself.
	status_t GetEntry(BEntry* entry) const;
	// The host path of the folder; empty when not open. Internal.
	const std::string& _HostPath() const { return BNode::_HostPath(); }
	// Opens the folder at a host path, taken as it is. Internal.
	status_t _SetToHost(const std::string& host);

	// Whether path (relative to this folder, or absolute) exists.
	bool Contains(const char* path) const;

	// Walks the listing. B_ENTRY_NOT_FOUND at the end.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t GetNextRef(entry_ref* ref);
	status_t Rewind();
	int32 CountEntries() const;

	// Makes the folder path (relative to this folder), mode 0700, and opens
	// it in dir when dir is not NULL. B_FILE_EXISTS when the name is taken.
	status_t CreateDirectory(const char* path, BDirectory* dir);
	// Makes or opens the file path read-write (mode 0600 when made); with
	// failIfExists an existing file fails with B_FILE_EXISTS.
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

private:
	status_t _ListEntries();
	// Points name at the next entry of the listing and steps past it;
	// B_ENTRY_NOT_FOUND at the end.
	status_t _NextName(const std::string** name);

	dev_t fDevice;
	ino_t fInode;
	std::vector<std::string> fEntries;
	size_t fEntryIndex;
	bool fEntriesListed;
};

#endif
