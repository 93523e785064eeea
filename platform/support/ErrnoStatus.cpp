#include "ErrnoStatus.h"

#include <cerrno>

namespace wellkit {

status_t status_from_errno(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EACCES: return B_PERMISSION_DENIED;
		case EPERM: return B_NOT_ALLOWED;
		case EINVAL: return B_BAD_VALUE;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case EEXIST: return B_FILE_EXISTS;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ERANGE: return B_NAME_TOO_LONG;
		case E2BIG: return B_BAD_VALUE;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case EISDIR: return B_IS_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC: return B_DEVICE_FULL;
		case EDQUOT: return B_DEVICE_FULL;
		case EROFS: return B_READ_ONLY_DEVICE;
		case ELOOP: return B_LINK_LIMIT;
		case EBUSY: return B_BUSY;
		case EAGAIN: return B_BUSY;
		case EINTR: return B_INTERRUPTED;
		case ETIMEDOUT: return B_TIMED_OUT;
		case ENODATA: return B_ENTRY_NOT_FOUND;
		case ENOTSUP: return B_UNSUPPORTED;
		case EBADF: return B_FILE_ERROR;
		case EIO: return B_FILE_ERROR;
		case EFBIG: return B_DEVICE_FULL;
		case EXDEV: return B_NOT_ALLOWED;
		default: return B_ERROR;
	}
}

status_t status_from_last_errno()
{
	return status_from_errno(errno);
}

} // namespace wellkit
