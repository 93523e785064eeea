// File operations for what wellkit writes into the user's own folders (the
// file managers' entries, icons, logs): folders made as needed, whole
// files read, and files replaced atomically.
//
// Each fails with the SystemError of the call that failed, whose message
// names the path and the system's reason.
#ifndef WELLKIT_USER_FILES_H
#define WELLKIT_USER_FILES_H

#include <SystemError.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace wellkit {

// Makes the folder at the absolute `path` and every missing parent with
// `mode`, appending the folders it made (parents first) to *made when
// made is not null, also when a later one fails. Succeeds when the folder
// is there in the end; fails naming the folder that could not be made
// (ENOTDIR when something else is in its place).
ErrorOr<void> make_folders(const std::string& path, mode_t mode, std::vector<std::string>* made);

// The whole file. Fails with ENOENT (B_ENTRY_NOT_FOUND) when there is none.
ErrorOr<std::string> read_whole_file(const std::string& path);

// Puts contents at path through a temporary file in the same folder and a
// rename, so a reader sees the old file or the new one, never a part.
// The file gets `mode`. A symbolic link at path is kept: its target is
// replaced, and a failure names the target.
ErrorOr<void> replace_file(const std::string& path, const std::string& contents, mode_t mode);

// make_folders for the folder that holds the absolute `path`, with
// `folder_mode`, then replace_file: the first of the two failures.
ErrorOr<void> replace_file_in_folders(const std::string& path, const std::string& contents,
                                      mode_t mode, mode_t folder_mode,
                                      std::vector<std::string>* made);

} // namespace wellkit

#endif
