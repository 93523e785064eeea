// The record of what `wellkit integrate` wrote, kept in
// $XDG_STATE_HOME/wellkit/integrated so that --remove takes exactly that
// away and a later run drops the entries of add-ons no longer installed.
//
// The file is a header comment and one line for each entry, "KIND PATH"
// with '\' and line ends in PATH escaped: "folder" for a folder made,
// "file" for a file written, "uca" when it made the user's uca.xml and
// "uca-seed" for the text that uca.xml started from.
//
// Threads: plain values and functions; callers hold the folder lock.
#ifndef WELLKIT_INTEGRATION_RECORD_H
#define WELLKIT_INTEGRATION_RECORD_H

#include <string>
#include <vector>

#include "XdgFolders.h"

namespace wellkit {

struct IntegrationRecord {
	std::vector<std::string> files;
	std::vector<std::string> folders;
	bool made_uca = false;
	// The text a uca.xml it made started from (empty when unknown).
	std::string uca_seed;
};

// Where the record is kept for these folders.
std::string integration_record_path(const XdgFolders& folders);

// The record as read; empty when there is none or it cannot be read.
// Only absolute paths inside the data, config and state homes are taken
// (and "uca" only for `uca_path`), so a damaged record cannot send a
// removal elsewhere.
IntegrationRecord read_integration_record(const XdgFolders& folders, const std::string& uca_path);

// The record that a record file's contents hold, taken as
// read_integration_record takes them.
IntegrationRecord parse_integration_record(const std::string& contents, const XdgFolders& folders,
                                           const std::string& uca_path);

// The contents of the record file for `record`: the header comment, then
// its folders, its files, "uca" when made_uca, and its uca_seed when not
// empty.
std::string integration_record_text(const IntegrationRecord& record, const std::string& uca_path);

// Writes the record (unless it holds that already), making its folder and
// recording the folders made for it; removes it when empty. False after a
// message on standard error.
[[nodiscard]] bool write_integration_record(const XdgFolders& folders, const std::string& uca_path,
                                            IntegrationRecord record);

} // namespace wellkit

#endif
