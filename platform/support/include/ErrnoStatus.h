// The one place where Linux errno values become platform status codes.
// Every system call failure inside the stand-in passes through here.
#ifndef WELLKIT_ERRNO_STATUS_H
#define WELLKIT_ERRNO_STATUS_H

#include <SupportDefs.h>

namespace wellkit {

// Maps an errno value to the closest status code. 0 maps to B_OK; an
// unknown value maps to B_ERROR.
[[nodiscard]] status_t status_from_errno(int error);

// status_from_errno(errno), for use right after a failed call.
[[nodiscard]] status_t status_from_last_errno();

} // namespace wellkit

#endif
