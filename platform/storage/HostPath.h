// How the Storage Kit turns the paths callers give into host paths: the
// boot volume's "/boot/..." paths go to its host folder, relative paths are
// taken against the current folder, and links are followed on request.
// Internal to the stand-in; the functions keep no state.
#ifndef WELLKIT_HOST_PATH_H
#define WELLKIT_HOST_PATH_H

#include <SupportDefs.h>

#include <string>

namespace wellkit {

// Collapses repeated slashes and drops a trailing one ("/" stays "/").
std::string clean_path(const std::string& path);

// The absolute host path for a path given to the Storage Kit. Makes the
// boot volume on first use of a "/boot" path. B_BAD_VALUE for NULL or "".
[[nodiscard]] status_t host_path_for(const char* path, std::string* host);

// relative taken inside the host folder dir; an absolute one stands alone
// (and may be a "/boot" path).
[[nodiscard]] status_t host_path_in(const std::string& dir, const char* relative,
                                    std::string* host);

// The folder part and the last component of a clean absolute path.
std::string parent_of(const std::string& path);
std::string leaf_of(const std::string& path);

// The entry's path with its folder resolved to the real folder (links and
// "." or ".." resolved), the last component kept unless it is "." or "..".
// The folder must exist: B_ENTRY_NOT_FOUND or B_NOT_A_DIRECTORY otherwise.
[[nodiscard]] status_t canonical_entry_path(const std::string& host, std::string* canonical);

// Follows symbolic links in the last component until it is no link (or
// names nothing). B_LINK_LIMIT after too many links.
[[nodiscard]] status_t follow_links(const std::string& host, std::string* target);

// Opens the entry `name` of the folder dir_fd (or AT_FDCWD) for reading when
// it is a file or a folder, looked at first without following a final
// link, so that no device is opened and no FIFO gains a reader: the common
// way to a node, which costs a stat and an open. The descriptor, or -1
// with errno set: EINVAL for an entry that is neither, else the failed
// call's. What is left is an entry replaced by a device node between the
// two calls, which only a process that may make device nodes (or link
// root's) can do.
[[nodiscard]] int open_file_or_folder_at(int dir_fd, const char* name);

} // namespace wellkit

#endif
