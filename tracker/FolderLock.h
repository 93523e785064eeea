// An exclusive flock held on a folder for as long as the object lives, so
// that two runs of `wellkit integrate` or --remove cannot interleave their
// reads and writes of the record and of uca.xml. Locking the folder
// leaves no file behind.
//
// Threads: one object, used by the thread that made it.
#ifndef WELLKIT_FOLDER_LOCK_H
#define WELLKIT_FOLDER_LOCK_H

#include <UniqueFd.h>

#include <string>

namespace wellkit {

class FolderLock {
public:
	// Waits for the lock on `folder`. When the folder cannot be opened or
	// locked, held() is false and errno tells why. The lock goes with the
	// descriptor, when the object is destroyed.
	explicit FolderLock(const std::string& folder);

	bool held() const { return fd_.is_open(); }

private:
	UniqueFd fd_;
};

} // namespace wellkit

#endif
