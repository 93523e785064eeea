// Folders, whole-file reads and atomic replacement, with the system
// calls of SystemCalls.h and their failures as SystemError.
#include "UserFiles.h"

#include <SystemCalls.h>
#include <UniqueFd.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace wellkit {

ErrorOr<void> make_folders(const std::string& path, mode_t mode, std::vector<std::string>* made)
{
	std::string failed_at;
	if (make_folder_chain(path, mode, made, &failed_at) != B_OK)
		return SystemError::from_last_errno("mkdir", failed_at);
	return {};
}

ErrorOr<std::string> read_whole_file(const std::string& path)
{
	const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
	if (!fd.is_open())
		return SystemError::from_last_errno("open", path);
	std::string contents;
	if (read_all(fd.get(), &contents) != B_OK)
		return SystemError::from_last_errno("read", path);
	return contents;
}

ErrorOr<void> replace_file(const std::string& path, const std::string& contents, mode_t mode)
{
	std::string target = path;
	struct stat st;
	if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
		char resolved[PATH_MAX];
		if (realpath(path.c_str(), resolved) == nullptr)
			return SystemError::from_last_errno("realpath", path);
		target = resolved;
	}
	// The data is synced before the rename; the folder is not, so after a
	// crash the old file may be back, but never a part of either.
	ReplaceOptions options;
	options.mode = mode;
	options.sync_folder = false;
	if (replace_file_atomically(target, contents.data(), contents.size(), options) != B_OK)
		return SystemError::from_last_errno("replace_file_atomically", target);
	return {};
}

ErrorOr<void> replace_file_in_folders(const std::string& path, const std::string& contents,
                                      mode_t mode, mode_t folder_mode,
                                      std::vector<std::string>* made)
{
	ErrorOr<void> folders = make_folders(path.substr(0, path.find_last_of('/')), folder_mode, made);
	if (folders.is_error())
		return folders;
	return replace_file(path, contents, mode);
}

} // namespace wellkit
