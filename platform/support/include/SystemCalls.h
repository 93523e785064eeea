// The host calls the stand-in, the host and the benchmarks make the same
// way everywhere, each written once: whole reads and writes, reads of an
// exact size, folder chains, atomic file replacement, and the calls that
// return a name of unknown length.
// Each returns a status mapped from errno through ErrnoStatus.h; on a
// failure errno still holds the error of the call that failed, so that a
// caller can name it as well: a caller that passes the failure on makes
// a SystemError of it (SystemError.h), which says it to the user.
//
// Threads: every function may be called from any thread; none keeps
// state between calls.
#ifndef WELLKIT_SYSTEM_CALLS_H
#define WELLKIT_SYSTEM_CALLS_H

#include <SupportDefs.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <UniqueFd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wellkit {

// Writes all `size` bytes of `data` to `fd`, writing again after a short
// write or an interrupted one; a write that takes no byte fails as EIO.
// Async-signal-safe. On failure some of the bytes may have been written.
[[nodiscard]] status_t write_all(int fd, const void* data, size_t size);

// Takes one piece that read_all read: B_OK to go on, any other status to
// stop reading with that status.
using ReadSink = std::function<status_t(const char* data, size_t size)>;

// Reads `fd` from where it stands to its end, handing every piece read to
// `sink` in order, in pieces of at most 64 KiB: a short read is simply the
// next piece, and an interrupted read (EINTR) is made again. B_OK at the
// end of the file; otherwise the status of the read that failed (errno
// kept) or the sink's own status, with the pieces before it taken.
[[nodiscard]] status_t read_all(int fd, const ReadSink& sink);

// The rest of `fd`, as read_all reads it, in *contents (replaced). A file
// of more than `limit` bytes is refused as soon as the read passes it:
// B_BAD_VALUE with errno EFBIG, *contents then holding no more than
// `limit` bytes of it.
[[nodiscard]] status_t read_all(int fd, std::string* contents, size_t limit = SIZE_MAX);

// Reads exactly `size` bytes of `fd`, from where it stands, into `data`,
// reading again after a short read or an interrupted one (EINTR). B_OK
// once all are in; the status of the read that failed (errno kept), or
// B_FILE_ERROR with errno EIO when the file or stream ends first, some of
// the bytes then read. Async-signal-safe.
[[nodiscard]] status_t read_exactly(int fd, void* data, size_t size);

// The same from `offset` on, with pread: the descriptor's own position is
// neither used nor moved. B_BAD_VALUE (errno EINVAL) for a negative offset.
[[nodiscard]] status_t read_exactly_at(int fd, void* data, size_t size, off_t offset);

// Makes the folder `path` and every missing folder above it, each with
// exactly `mode` (set again after mkdir, whatever the umask). Folders that
// exist already are left as they are; B_OK when `path` is one. Fails with
// B_NOT_A_DIRECTORY when something other than a folder is in the way, or
// the status of the mkdir that failed. Each folder made is appended to
// `made` (when given), outermost first, also when a later one fails; the
// folder that could not be made is stored in `failed_at` (when given).
[[nodiscard]] status_t make_folder_chain(const std::string& path, mode_t mode,
                                         std::vector<std::string>* made = nullptr,
                                         std::string* failed_at = nullptr);

// How replace_file_atomically writes.
struct ReplaceOptions {
	// The new file's mode, exactly (set with fchmod, whatever the umask).
	mode_t mode = 0600;
	// The temporary file, in the target's folder: a fixed name that only
	// its writer uses (whatever is left there is removed first), or empty
	// for a fresh name ".wellkit-XXXXXX" beside the target.
	std::string temporary;
	// Whether the folder is synced after the rename, which makes the
	// rename itself survive a crash (the data always is synced).
	bool sync_folder = true;
};

// What replace_file_atomically hands back when asked.
struct ReplacedFile {
	// The new file, still open for reading and writing.
	UniqueFd fd;
	// The new file's status as written.
	struct stat written = {};
	// Whether the rename happened: a failure after it (the folder's sync)
	// leaves the new contents in place but perhaps not durable.
	bool published = false;
};

// Replaces the file `path` (a symbolic link itself, not what it points
// to) with `size` bytes of `data`, so that a reader sees either the old
// contents or the whole new ones, never a part: the bytes go to a
// temporary file in the same folder, which is synced and then renamed over
// `path`; then the folder is synced when `options` ask for it. On a
// failure before the rename the temporary file is removed and `path` is
// untouched. When `replaced` is given, the new file stays open and is
// handed over in it once published (also when only the folder's sync
// failed); otherwise it is closed.
[[nodiscard]] status_t replace_file_atomically(const std::string& path, const void* data,
                                               size_t size,
                                               const ReplaceOptions& options = ReplaceOptions(),
                                               ReplacedFile* replaced = nullptr);

// The current working folder, however long (getcwd with a growing
// buffer). B_NAME_TOO_LONG past 1 MiB; the status of getcwd's failure
// otherwise (such as B_ENTRY_NOT_FOUND when the folder was removed).
[[nodiscard]] status_t current_folder(std::string* folder);

// The target of the symbolic link `path`, however long (readlink with a
// growing buffer). B_NAME_TOO_LONG past 1 MiB; the status of readlink's
// failure otherwise (B_BAD_VALUE when `path` is no link).
[[nodiscard]] status_t read_link(const std::string& path, std::string* target);

// Why a file or folder with the status `st` is not to be trusted by this
// process, or "" when it is: it must belong to the effective user or to
// root, and none of the `writers` bits (S_IWGRP, S_IWOTH, or both) may be
// set in its mode, as ssh and sudo ask of their files. The reason reads as
// the end of a sentence about the file: "belongs to user 1001" or "may be
// written by others" ("by its group", "by its group and others").
std::string untrusted_reason(const struct stat& st, mode_t writers);

// The folder the platform library was loaded from, as the loader named it
// (no '/' at the end; "/" for the root): where the on-screen backend's
// module and the installation's system add-ons sit beside it.
// B_ENTRY_NOT_FOUND when the loader gives no path with a '/'.
[[nodiscard]] status_t platform_library_folder(std::string* folder);

} // namespace wellkit

#endif
