// The folder lock, on open and flock.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace wellkit {

FolderLock::FolderLock(const std::string& folder)
    : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
	// A folder that cannot be locked is let go at once; UniqueFd keeps
	// errno for the caller.
	while (fd_.is_open() && flock(fd_.get(), LOCK_EX) != 0) {
		if (errno != EINTR)
			fd_.reset();
	}
}

} // namespace wellkit
