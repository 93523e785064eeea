// Folders, whole-file reads and atomic replacement, with the system
// calls of SystemCalls.h and the reasons the user is shown.
#include "UserFiles.h"

#include <ErrnoStatus.h>
#include <SystemCalls.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wellkit {

namespace {

status_t failed(std::string* reason, const std::string& what)
{
	const int error = errno;
	*reason = what + ": " + std::strerror(error);
	return status_from_errno(error);
}

} // namespace

status_t make_folders(const std::string& path, mode_t mode, std::vector<std::string>* made,
                      std::string* reason)
{
	std::string failed_at;
	const status_t status = make_folder_chain(path, mode, made, &failed_at);
	if (status != B_OK)
		*reason = failed_at + ": " + std::strerror(errno);
	return status;
}

status_t read_whole_file(const std::string& path, std::string* contents, std::string* reason)
{
	contents->clear();
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return failed(reason, path);
	char buffer[64 * 1024];
	for (;;) {
		const ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			const status_t status = failed(reason, path);
			close(fd);
			return status;
		}
		if (got == 0)
			break;
		contents->append(buffer, size_t(got));
	}
	close(fd);
	return B_OK;
}

status_t replace_file(const std::string& path, const std::string& contents, mode_t mode,
                      std::string* reason)
{
	std::string target = path;
	struct stat st;
	if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
		char resolved[PATH_MAX];
		if (realpath(path.c_str(), resolved) == nullptr)
			return failed(reason, path);
		target = resolved;
	}
	// The data is synced before the rename; the folder is not, so after a
	// crash the old file may be back, but never a part of either.
	ReplaceOptions options;
	options.mode = mode;
	options.sync_folder = false;
	if (replace_file_atomically(target, contents.data(), contents.size(), options) != B_OK)
		return failed(reason, target);
	return B_OK;
}

} // namespace wellkit
