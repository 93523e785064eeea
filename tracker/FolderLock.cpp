// The folder lock, on open and flock.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace wellkit {

FolderLock::FolderLock(const std::string& folder)
    : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
	while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
		if (errno != EINTR) {
			const int error = errno;
			close(fd_);
			fd_ = -1;
			errno = error;
		}
	}
}

FolderLock::~FolderLock()
{
	if (fd_ >= 0)
		close(fd_);
}

} // namespace wellkit
