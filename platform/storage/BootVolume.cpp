// The boot volume's host folder, read from the environment at each call,
// and the mapping of paths between the two views.
#include <BootVolume.h>

#include "HostPath.h"
#include <ErrnoStatus.h>
#include <SystemCalls.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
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
// the XDG base folders and HOME are only ever absolute.
bool absolute_env(const char* name, std::string* value)
{
	const char* text = std::getenv(name);
	if (text == nullptr || text[0] != '/')
		return false;
	*value = without_trailing_slashes(text);
	return true;
}

// The folder the process started in ("" when it could not be named): a
// relative WELLKIT_BOOT is taken from there, so that the volume stays the
// same when the process changes its current folder later.
const std::string& start_folder()
{
	static const std::string folder = [] {
		std::string path;
		return current_folder(&path) == B_OK ? path : std::string();
	}();
	return folder;
}

// Read while the library is loaded, before main can change the folder.
[[maybe_unused]] const bool kStartFolderRead = !start_folder().empty();

// folder + "/" + relative, without empty or "." components ("relboot/",
// "./relboot" and "relboot" are one folder). ".." stays, since a link on
// the way may lead elsewhere than the folder above.
std::string joined(const std::string& folder, const std::string& relative)
{
	std::string path = folder == "/" ? "" : folder;
	size_t start = 0;
	while (start <= relative.size()) {
		size_t end = relative.find('/', start);
		if (end == std::string::npos)
			end = relative.size();
		const std::string part = relative.substr(start, end - start);
		if (!part.empty() && part != ".")
			path += "/" + part;
		start = end + 1;
	}
	return path.empty() ? "/" : path;
}

// Writes message to standard error, once for each distinct message in a
// process: the volume is looked up at every path, and one line is enough.
void report_once(const std::string& message)
{
	static std::mutex mutex;
	static std::string reported;
	std::lock_guard<std::mutex> guard(mutex);
	if (reported == message)
		return;
	reported = message;
	std::fprintf(stderr, "wellkit: %s\n", message.c_str());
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

// The volume when WELLKIT_BOOT is unset: $XDG_DATA_HOME/wellkit/boot, else
// $HOME/.local/share/wellkit/boot. B_ERROR when neither is absolute.
status_t default_root(std::string* host)
{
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

std::mutex created_mutex;
std::string created_root;

} // namespace

status_t BootVolume::root(std::string* host)
{
	const char* boot = std::getenv("WELLKIT_BOOT");
	if (boot == nullptr)
		return default_root(host);
	if (boot[0] == '/') {
		*host = without_trailing_slashes(boot);
		return B_OK;
	}
	if (boot[0] == '\0') {
		std::string fallback;
		report_once("WELLKIT_BOOT is set but empty: set it to the folder of the boot volume, or "
		            "unset it for the default" +
		            (default_root(&fallback) == B_OK ? ", " + fallback : std::string()));
		return B_BAD_VALUE;
	}
	if (start_folder().empty()) {
		report_once(std::string("WELLKIT_BOOT is the relative path \"") + boot +
		            "\", and the folder this program started in cannot be named: set "
		            "WELLKIT_BOOT to an absolute folder");
		return B_ERROR;
	}
	*host = joined(start_folder(), boot);
	return B_OK;
}

status_t BootVolume::check_owner(const std::string& host, const struct stat& st, const char* kind)
{
	const std::string why = untrusted_reason(st, S_IWOTH);
	if (why.empty())
		return B_OK;
	static std::mutex mutex;
	static std::set<std::string> reported;
	const std::string message = std::string("the ") + kind + " " + host + " " + why +
	                            ", so it is not used (it must be yours, and others may not "
	                            "write it)";
	std::lock_guard<std::mutex> guard(mutex);
	if (reported.insert(message).second)
		std::fprintf(stderr, "wellkit: %s\n", message.c_str());
	return B_NOT_ALLOWED;
}

status_t BootVolume::check_owner(const std::string& host, const char* kind, bool follow)
{
	struct stat st;
	if ((follow ? stat(host.c_str(), &st) : lstat(host.c_str(), &st)) != 0)
		return errno == ENOENT ? B_OK : status_from_last_errno();
	return check_owner(host, st, kind);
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

status_t BootVolume::ensure_created(std::string* failed_at)
{
	std::string volume;
	status_t status = root(&volume);
	if (status != B_OK)
		return status;
	// No folder of a path the system cannot name is made, not even the
	// parents it can.
	if (volume.size() >= PATH_MAX) {
		if (failed_at != nullptr)
			*failed_at = volume;
		errno = ENAMETOOLONG;
		return B_NAME_TOO_LONG;
	}
	// Each volume is made at most once a process, so a standard folder that
	// is removed later stays removed until someone asks to create it.
	std::lock_guard<std::mutex> guard(created_mutex);
	if (created_root == volume)
		return B_OK;
	// The volume, its missing parents and its standard folders, each 0700.
	status = make_folder_chain(volume, 0700, nullptr, failed_at);
	for (const char* folder : kStandardFolders) {
		if (status == B_OK)
			status = make_folder_chain(volume + "/" + folder, 0700, nullptr, failed_at);
	}
	if (status == B_OK)
		created_root = volume;
	return status;
}

} // namespace wellkit
