// A failed system call and the texts and status made from it; see
// SystemError.h.
#include "SystemError.h"

#include "ErrnoStatus.h"

#include <cerrno>
#include <cstring>

namespace wellkit {

SystemError SystemError::from_last_errno(const char* call, const std::string& path)
{
	const int code = errno;
	return SystemError(call, path, code);
}

status_t SystemError::status() const
{
	return status_from_errno(code_);
}

std::string SystemError::message() const
{
	return path_ + ": " + std::strerror(code_);
}

} // namespace wellkit
