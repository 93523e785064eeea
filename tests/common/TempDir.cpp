// Temporary folders and small file helpers for tests.
#include "TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace wellkit::test {

TempDir::TempDir(const std::string& under)
{
	std::string name_template = under + "/wellkit-test-XXXXXX";
	if (mkdtemp(name_template.data()) != nullptr)
		path_ = name_template;
	else
		std::perror("wellkit-test: mkdtemp");
}

TempDir::~TempDir()
{
	if (!path_.empty() && !remove_tree(path_))
		std::fprintf(stderr, "wellkit-test: could not remove %s completely\n", path_.c_str());
}

std::string TempDir::file(const std::string& relative) const
{
	return path_ + "/" + relative;
}

namespace {

// Folders are widened on the way down so that their entries can be listed
// and unlinked; FTW_DEPTH removes children before their folder.
int widen_entry(const char* path, const struct stat* st, int type, struct FTW*)
{
	if (type == FTW_D || type == FTW_DNR)
		chmod(path, (st->st_mode & 07777) | S_IRWXU);
	return 0;
}

int remove_entry(const char* path, const struct stat*, int type, struct FTW*)
{
	int result = (type == FTW_DP || type == FTW_DNR) ? rmdir(path) : unlink(path);
	return result == 0 || errno == ENOENT ? 0 : -1;
}

} // namespace

bool remove_tree(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return errno == ENOENT;
	if (!S_ISDIR(st.st_mode))
		return unlink(path.c_str()) == 0;
	nftw(path.c_str(), widen_entry, 16, FTW_PHYS);
	return nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool chown_tree(const std::string& path, uid_t uid)
{
	if (lchown(path.c_str(), uid, uid) != 0)
		return false;
	struct stat st;
	if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return true;
	DIR* dir = opendir(path.c_str());
	if (dir == nullptr)
		return false;
	bool ok = true;
	while (dirent* entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name != "." && name != "..")
			ok = chown_tree(path + "/" + name, uid) && ok;
	}
	closedir(dir);
	return ok;
}

bool write_file(const std::string& path, const std::string& contents)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	size_t done = 0;
	while (done < contents.size()) {
		ssize_t n = write(fd, contents.data() + done, contents.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			close(fd);
			return false;
		}
		done += static_cast<size_t>(n);
	}
	return close(fd) == 0;
}

bool make_socket(const std::string& path)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path))
		return false;
	path.copy(address.sun_path, path.size());
	const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	if (fd < 0)
		return false;
	const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
	close(fd);
	return bound == 0;
}

std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream contents;
	contents << in.rdbuf();
	return contents.str();
}

std::map<std::string, std::string> folder_entries(const std::string& folder)
{
	std::map<std::string, std::string> found;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return found;
	while (dirent* entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name == "." || name == "..")
			continue;
		const std::string path = folder + "/" + name;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		std::string what = "inode " + std::to_string(st.st_ino) + ": ";
		if (S_ISLNK(st.st_mode)) {
			char target[4096];
			const ssize_t n = readlink(path.c_str(), target, sizeof target);
			what += "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
		} else {
			// A short content as it is, a long one by its size and hash.
			const std::string bytes = read_file(path);
			what += bytes.size() <= 64 ? bytes
			                           : std::to_string(bytes.size()) + " bytes, hash " +
			                                 std::to_string(std::hash<std::string>{}(bytes));
		}
		found[name] = what;
	}
	closedir(dir);
	return found;
}

std::vector<std::string> folder_names(const std::string& folder)
{
	std::vector<std::string> names;
	for (const auto& entry : folder_entries(folder))
		names.push_back(entry.first);
	return names;
}

} // namespace wellkit::test
