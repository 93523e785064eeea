// Folders, whole-file reads and atomic replacement, on POSIX calls.
#include "UserFiles.h"

#include <ErrnoStatus.h>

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
	struct stat st;
	if (stat(path.c_str(), &st) == 0) {
		if (S_ISDIR(st.st_mode))
			return B_OK;
		errno = ENOTDIR;
		return failed(reason, path);
	}
	const size_t slash = path.find_last_of('/');
	if (slash != std::string::npos && slash > 0) {
		const status_t parent = make_folders(path.substr(0, slash), mode, made, reason);
		if (parent != B_OK)
			return parent;
	}
	if (mkdir(path.c_str(), mode) != 0) {
		if (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			return B_OK;
		return failed(reason, path);
	}
	// The mode is meant as given, whatever the umask.
	(void)chmod(path.c_str(), mode);
	if (made != nullptr)
		made->push_back(path);
	return B_OK;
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
	const size_t slash = target.find_last_of('/');
	std::string temporary = target.substr(0, slash + 1) + ".wellkit-XXXXXX";
	const int fd = mkstemp(&temporary[0]);
	if (fd < 0)
		return failed(reason, target);
	size_t written = 0;
	while (written < contents.size()) {
		const ssize_t wrote = write(fd, contents.data() + written, contents.size() - written);
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote < 0)
			break;
		written += size_t(wrote);
	}
	status_t status = B_OK;
	if (written < contents.size() || fchmod(fd, mode) != 0 || fsync(fd) != 0)
		status = failed(reason, target);
	if (close(fd) != 0 && status == B_OK)
		status = failed(reason, target);
	if (status == B_OK && rename(temporary.c_str(), target.c_str()) != 0)
		status = failed(reason, target);
	if (status != B_OK)
		(void)unlink(temporary.c_str());
	return status;
}

} // namespace wellkit
