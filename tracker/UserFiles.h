// File operations for what wellkit writes into the user's own folders (the
// file managers' entries, icons, logs): folders made as needed, whole
// files read, and files replaced atomically.
//
// Each returns B_OK or the status of the failing call, with the system's
// reason in *reason.
#ifndef WELLKIT_USER_FILES_H
#define WELLKIT_USER_FILES_H

#include <SupportDefs.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace wellkit {

// Makes the folder at the absolute `path` and every missing parent with
// `mode`, appending the folders it made (parents first) to *made when
// made is not null. B_OK when the folder is there in the end.
[[nodiscard]] status_t make_folders(const std::string& path, mode_t mode,
                                    std::vector<std::string>* made, std::string* reason);

// The whole file. B_ENTRY_NOT_FOUND when there is none.
[[nodiscard]] status_t read_whole_file(const std::string& path, std::string* contents,
                                       std::string* reason);

// Puts contents at path through a temporary file in the same folder and a
// rename, so a reader sees the old file or the new one, never a part.
// The file gets `mode`. A symbolic link at path is kept: its target is
// replaced.
[[nodiscard]] status_t replace_file(const std::string& path, const std::string& contents,
                                    mode_t mode, std::string* reason);

} // namespace wellkit

#endif
