// The boot volume's host folder, read from the environment at each call,
// and the mapping of paths between the two views.
#include <BootVolume.h>

#include <ErrnoStatus.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace wellkit {

namespace {

const char kPrefix[] = "/boot";

// The folders every volume has, made private to the user.
const char* const kStandardFolders[] = {"home", "home/config", "home/config/settings",
                                        "home/config/add-ons"};

std::string without_trailing_slashes(std::string path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	return path;
}

// An absolute path from the environment; relative values are ignored, as
// they would change meaning with the current folder.
bool absolute_env(const char* name, std::string* value)
{
	const char* text = std::getenv(name);
	if (text == nullptr || text[0] != '/')
		return false;
	*value = without_trailing_slashes(text);
	return true;
}

// The part of path below root ("" for root itself), or false when path is
// not inside root.
bool below(const std::string& path, const std::string& root, std::string* rest)
{
	if (path.compare(0, root.size(), root) != 0)
		return false;
	if (path.size() == root.size()) {
		rest->clear();
		return true;
	}
	if (root == "/" || path[root.size()] == '/') {
		*rest = path.substr(root == "/" ? 0 : root.size());
		return true;
	}
	return false;
}

status_t make_private_folder(const std::string& path)
{
	if (mkdir(path.c_str(), 0700) == 0)
		return B_OK;
	if (errno != EEXIST)
		return status_from_last_errno();
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return status_from_last_errno();
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

// Makes path and its missing parents, each 0700.
status_t make_private_folders(const std::string& path)
{
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
	     slash = path.find('/', slash + 1)) {
		status_t status = make_private_folder(path.substr(0, slash));
		if (status != B_OK)
			return status;
	}
	return make_private_folder(path);
}

std::mutex created_mutex;
std::string created_root;

} // namespace

status_t BootVolume::root(std::string* host)
{
	if (absolute_env("WELLKIT_BOOT", host))
		return B_OK;
	std::string data;
	if (!absolute_env("XDG_DATA_HOME", &data)) {
		std::string home;
		if (!absolute_env("HOME", &home))
			return B_ERROR;
		data = (home == "/" ? "" : home) + "/.local/share";
	}
	*host = data + "/wellkit/boot";
	return B_OK;
}

bool BootVolume::is_platform_path(const std::string& path)
{
	std::string rest;
	return below(path, kPrefix, &rest);
}

status_t BootVolume::to_host(const std::string& platform, std::string* host)
{
	std::string rest;
	if (!below(platform, kPrefix, &rest)) {
		*host = platform;
		return B_OK;
	}
	std::string volume;
	status_t status = root(&volume);
	if (status != B_OK)
		return status;
	*host = volume + rest;
	return B_OK;
}

std::string BootVolume::to_host(const std::string& platform)
{
	std::string host;
	if (to_host(platform, &host) != B_OK)
		return platform;
	return host;
}

std::string BootVolume::to_platform(const std::string& host)
{
	std::string volume;
	if (root(&volume) != B_OK)
		return host;
	std::string rest;
	if (below(host, volume, &rest))
		return kPrefix + rest;
	// Paths the Storage Kit resolved name the volume by its real path.
	std::unique_ptr<char, decltype(&std::free)> real(realpath(volume.c_str(), nullptr), &std::free);
	if (real && below(host, real.get(), &rest))
		return kPrefix + rest;
	return host;
}

status_t BootVolume::ensure_created()
{
	std::string volume;
	status_t status = root(&volume);
	if (status != B_OK)
		return status;
	// Each volume is made at most once a process, so a standard folder that
	// is removed later stays removed until someone asks to create it.
	std::lock_guard<std::mutex> guard(created_mutex);
	if (created_root == volume)
		return B_OK;
	status = make_private_folders(volume);
	for (const char* folder : kStandardFolders) {
		if (status == B_OK)
			status = make_private_folder(volume + "/" + folder);
	}
	if (status == B_OK)
		created_root = volume;
	return status;
}

} // namespace wellkit
