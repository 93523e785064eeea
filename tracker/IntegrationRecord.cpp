// Reading and writing the record of what `wellkit integrate` wrote.
#include "IntegrationRecord.h"

#include <TextEscaping.h>

#include <unistd.h>

#include <cstdio>

#include "UserFiles.h"

namespace wellkit {

namespace {

const char kRecordHeader[] = "# wellkit integrate: what it wrote; "
                             "wellkit integrate --remove takes it away.\n";

bool is_inside(const std::string& path, const std::string& folder)
{
	return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

} // namespace

std::string integration_record_path(const XdgFolders& folders)
{
	return folders.state_home + "/wellkit/integrated";
}

IntegrationRecord read_integration_record(const XdgFolders& folders, const std::string& uca_path)
{
	const ErrorOr<std::string> contents = read_whole_file(integration_record_path(folders));
	if (contents.is_error())
		return IntegrationRecord();
	return parse_integration_record(contents.value(), folders, uca_path);
}

IntegrationRecord parse_integration_record(const std::string& contents, const XdgFolders& folders,
                                           const std::string& uca_path)
{
	IntegrationRecord record;
	size_t at = 0;
	while (at < contents.size()) {
		size_t end = contents.find('\n', at);
		if (end == std::string::npos)
			end = contents.size();
		const std::string line = contents.substr(at, end - at);
		at = end + 1;
		const size_t space = line.find(' ');
		if (line.empty() || line[0] == '#' || space == std::string::npos)
			continue;
		const std::string kind = line.substr(0, space);
		const std::string path = line_unescaped(line.substr(space + 1));
		if (kind == "uca-seed") {
			record.uca_seed = path;
			continue;
		}
		const bool inside = is_inside(path, folders.data_home) ||
		                    is_inside(path, folders.config_home) ||
		                    is_inside(path, folders.state_home);
		if (!inside || path.find("/../") != std::string::npos)
			continue;
		if (kind == "file")
			record.files.push_back(path);
		else if (kind == "folder")
			record.folders.push_back(path);
		else if (kind == "uca" && path == uca_path)
			record.made_uca = true;
	}
	return record;
}

std::string integration_record_text(const IntegrationRecord& record, const std::string& uca_path)
{
	std::string contents = kRecordHeader;
	for (const std::string& folder : record.folders)
		contents += "folder " + line_escaped(folder) + "\n";
	for (const std::string& file : record.files)
		contents += "file " + line_escaped(file) + "\n";
	if (record.made_uca)
		contents += "uca " + line_escaped(uca_path) + "\n";
	if (!record.uca_seed.empty())
		contents += "uca-seed " + line_escaped(record.uca_seed) + "\n";
	return contents;
}

bool write_integration_record(const XdgFolders& folders, const std::string& uca_path,
                              IntegrationRecord record)
{
	const std::string path = integration_record_path(folders);
	const ErrorOr<std::string> old = read_whole_file(path);
	const bool had = !old.is_error();
	if (!record.made_uca)
		record.uca_seed.clear();
	const bool empty = record.folders.empty() && record.files.empty() && !record.made_uca;
	if (empty) {
		if (had && unlink(path.c_str()) != 0) {
			std::fprintf(stderr, "wellkit: cannot remove %s\n",
			             SystemError::from_last_errno("unlink", path).message().c_str());
			return false;
		}
		return true;
	}
	std::vector<std::string> made;
	const ErrorOr<void> folders_made =
	    make_folders(path.substr(0, path.find_last_of('/')), 0700, &made);
	if (folders_made.is_error()) {
		std::fprintf(stderr, "wellkit: cannot keep the record of what was written: %s\n",
		             folders_made.error().message().c_str());
		return false;
	}
	record.folders.insert(record.folders.end(), made.begin(), made.end());
	const std::string contents = integration_record_text(record, uca_path);
	if (had && old.value() == contents)
		return true;
	const ErrorOr<void> written = replace_file(path, contents, 0600);
	if (written.is_error()) {
		std::fprintf(stderr, "wellkit: cannot keep the record of what was written: %s\n",
		             written.error().message().c_str());
		return false;
	}
	return true;
}

} // namespace wellkit
