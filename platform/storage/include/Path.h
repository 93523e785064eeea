// BPath: an absolute path held as a string. A path inside the boot volume
// shows as "/boot/..."; any other path is the host's own. One thread at a
// time may use one object.
#ifndef _PATH_H
#define _PATH_H

#include <StorageDefs.h>

#include <string>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
	BPath();
	BPath(const char* dir, const char* leaf = NULL, bool normalize = false);
	BPath(const BDirectory* dir, const char* leaf = NULL, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other);
	~BPath();

	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);

	// path, with leaf appended when given (leaf must be relative: an
	// absolute leaf is B_BAD_VALUE). A relative path is made absolute
	// against the current folder. Without normalize the text is kept as
	// given (only doubled and trailing slashes go); with it, "." and ".."
	// are resolved and symbolic links followed, and the path must exist.
	status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
	status_t SetTo(const BDirectory* dir, const char* leaf = NULL, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	// Adds a relative path at the end.
	status_t Append(const char* path, bool normalize = false);
	void Unset();
	status_t InitCheck() const;

	// NULL when the path is not set.
	const char* Path() const;
	// The last component ("" for "/"), NULL when not set.
	const char* Leaf() const;
	// The path without its last component; B_ENTRY_NOT_FOUND for "/".
	status_t GetParent(BPath* path) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const;
	bool operator!=(const char* path) const;

private:
	status_t _Set(const std::string& path, bool normalize);

	status_t fStatus;
	std::string fPath;
};

#endif
