#include "HostPath.h"

#include <BootVolume.h>
#include <ErrnoStatus.h>
#include <StorageDefs.h>
#include <SystemCalls.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace wellkit {

std::string clean_path(const std::string& path)
{
	std::string clean;
	clean.reserve(path.size());
	for (char c : path) {
		if (c == '/' && !clean.empty() && clean.back() == '/')
			continue;
		clean.push_back(c);
	}
	if (clean.size() > 1 && clean.back() == '/')
		clean.pop_back();
	return clean;
}

status_t host_path_for(const char* path, std::string* host)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string given = clean_path(path);
	if (BootVolume::is_platform_path(given)) {
		// A volume that cannot be made shows in the call that uses it.
		(void)BootVolume::ensure_created();
		return BootVolume::to_host(given, host);
	}
	if (given[0] == '/') {
		*host = given;
		return B_OK;
	}
	std::string folder;
	status_t status = current_folder(&folder);
	if (status != B_OK)
		return status;
	*host = clean_path(folder + "/" + given);
	return B_OK;
}

status_t host_path_in(const std::string& dir, const char* relative, std::string* host)
{
	if (relative == nullptr || relative[0] == '\0')
		return B_BAD_VALUE;
	if (relative[0] == '/')
		return host_path_for(relative, host);
	if (dir.empty())
		return B_NO_INIT;
	*host = clean_path(dir + "/" + relative);
	return B_OK;
}

std::string parent_of(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

std::string leaf_of(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

status_t real_path(const std::string& path, std::string* real)
{
	std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
	                                                     &std::free);
	if (!resolved)
		return status_from_last_errno();
	*real = resolved.get();
	return B_OK;
}

} // namespace

status_t canonical_entry_path(const std::string& host, std::string* canonical)
{
	if (host.empty() || host[0] != '/')
		return B_BAD_VALUE;
	std::string leaf = leaf_of(host);
	if (host == "/" || leaf == "." || leaf == "..")
		return real_path(host, canonical);
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	std::string folder;
	status_t status = real_path(parent_of(host), &folder);
	if (status != B_OK)
		return status;
	struct stat st;
	if (stat(folder.c_str(), &st) != 0)
		return status_from_last_errno();
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	*canonical = folder == "/" ? "/" + leaf : folder + "/" + leaf;
	return B_OK;
}

status_t follow_links(const std::string& host, std::string* target)
{
	std::string current = host;
	for (int links = 0;; links++) {
		struct stat st;
		if (lstat(current.c_str(), &st) != 0) {
			if (errno == ENOENT) {
				*target = current;
				return B_OK;
			}
			return status_from_last_errno();
		}
		if (!S_ISLNK(st.st_mode)) {
			*target = current;
			return B_OK;
		}
		if (links >= B_MAX_SYMLINKS)
			return B_LINK_LIMIT;
		std::string link;
		const status_t read = read_link(current, &link);
		if (read != B_OK)
			return read;
		if (link.empty())
			return B_ENTRY_NOT_FOUND;
		// Link contents are host paths, as the host's own lookups take them.
		current = clean_path(link[0] == '/' ? link : parent_of(current) + "/" + link);
	}
}

int open_file_or_folder_at(int dir_fd, const char* name)
{
	struct stat st;
	if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return -1;
	if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
		errno = EINVAL;
		return -1;
	}
	return openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

} // namespace wellkit
