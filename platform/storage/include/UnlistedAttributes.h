// The files of this process whose attribute names could not be listed
// (the host refused the list: longer than the 65,536 bytes it hands out,
// or an I/O error). What a program read of such a file is not its whole
// set of attributes, so the clipboard refuses to be committed in that
// process (BClipboard::Commit): a Copy or Cut of what was read would
// replace the clipboard with a part of the file, or with nothing.
//
// Threads: any thread.
#ifndef WELLKIT_UNLISTED_ATTRIBUTES_H
#define WELLKIT_UNLISTED_ATTRIBUTES_H

#include <string>

namespace wellkit {

// Records that the attribute names of the file at `host_path` could not
// be listed, for the reason `error` (an errno value), and says so on
// standard error: "cannot list the attribute names of PATH: ...", once a
// process for each path.
void note_unlisted_attributes(const std::string& host_path, int error);

// The host path of the first file whose names could not be listed in this
// process, or "" when every listing succeeded.
std::string first_unlisted_attributes();

} // namespace wellkit

#endif
