// Thunar's part of `wellkit integrate`: our actions merged into the user's
// uca.xml, which starts as a copy of Thunar's defaults when the user has
// none, and is taken away again when it holds no more than it started
// from.
#include <TextEscaping.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "FileManagerMenus.h"
#include "ThunarActions.h"
#include "UserFiles.h"

namespace wellkit {

std::string FileManagerMenus::uca_path() const
{
	return folders_.config_home + "/Thunar/uca.xml";
}

std::string FileManagerMenus::thunar_seed() const
{
	for (const std::string& folder : folders_.config_dirs) {
		const std::string path = folder + "/Thunar/uca.xml";
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		std::string error;
		ThunarActions actions;
		const ErrorOr<std::string> text = read_whole_file(path);
		if (text.is_error()) {
			std::fprintf(stderr, "wellkit: cannot read %s; %s starts without its actions\n",
			             readable_text(text.error().message()).c_str(),
			             readable_text(uca_path()).c_str());
		} else if (actions.parse(text.value(), &error) != B_OK) {
			std::fprintf(stderr,
			             "wellkit: %s is not a well-formed actions file (%s); %s starts "
			             "without its actions\n",
			             readable_text(path).c_str(), readable_text(error).c_str(),
			             readable_text(uca_path()).c_str());
		} else {
			return text.value();
		}
		break;
	}
	return ThunarActions::kEmptyFile;
}

bool FileManagerMenus::merge_thunar(const std::vector<std::pair<std::string, std::string>>& owned,
                                    IntegrationRecord* record,
                                    std::vector<std::string>* made_folders)
{
	const std::string path = uca_path();
	ErrorOr<std::string> read = read_whole_file(path);
	const bool missing = read.status() == B_ENTRY_NOT_FOUND;
	std::string text = read.is_error() ? std::string() : std::move(read.value());
	if (missing) {
		if (owned.empty())
			return true;
		// Thunar reads the first uca.xml of the config folders while the
		// user has none, so a new one starts as a copy of it.
		text = thunar_seed();
	} else if (read.is_error()) {
		std::fprintf(stderr, "wellkit: cannot read %s; Thunar's actions are not changed\n",
		             readable_text(read.error().message()).c_str());
		return false;
	}
	ThunarActions actions;
	std::string error;
	if (actions.parse(text, &error) != B_OK) {
		std::fprintf(stderr,
		             "wellkit: left %s as it is: it is not a well-formed actions file (%s); "
		             "Thunar's actions are not changed\n",
		             readable_text(path).c_str(), readable_text(error).c_str());
		return false;
	}
	std::vector<ThunarActions::Owned> mine;
	for (const auto& action : owned)
		mine.push_back({action.first, action.second});
	const std::string merged = actions.merged(kIdPrefix, mine);
	if (!missing && merged == text) {
		if (!owned.empty())
			note(kThunarGroup, "unchanged " + readable_text(path));
		return true;
	}

	if (missing) {
		record->made_uca = true;
		record->uca_seed = text;
	}
	// A file this program made that holds no more than it started from is
	// taken away, and Thunar reads the config folders' file again.
	if (record->made_uca && (merged == ThunarActions::kEmptyFile ||
	                         (!record->uca_seed.empty() && merged == record->uca_seed))) {
		if (unlink(path.c_str()) != 0 && errno != ENOENT) {
			const SystemError failure = SystemError::from_last_errno("unlink", path);
			std::fprintf(stderr, "wellkit: cannot remove %s\n",
			             readable_text(failure.message()).c_str());
			return false;
		}
		record->made_uca = false;
		record->uca_seed.clear();
		note(kThunarGroup, "removed " + readable_text(path));
		++changed_;
		return true;
	}
	struct stat st;
	const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
	const ErrorOr<void> written = replace_file_in_folders(path, merged, mode, 0755, made_folders);
	if (written.is_error()) {
		std::fprintf(stderr, "wellkit: cannot write %s\n",
		             readable_text(written.error().message()).c_str());
		return false;
	}
	note(kThunarGroup, (missing ? "wrote " : "updated ") + readable_text(path));
	++changed_;
	return true;
}

} // namespace wellkit
