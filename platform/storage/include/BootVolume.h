// The boot volume: the platform's absolute paths begin with "/boot", and
// the stand-in keeps that volume in one folder of the host, $WELLKIT_BOOT or
// by default $XDG_DATA_HOME/wellkit/boot (~/.local/share/wellkit/boot).
// A relative WELLKIT_BOOT names a folder below the one the process started
// in. The folder is read from the environment at each call, so a changed
// variable takes effect at once. Any thread may call every function.
#ifndef WELLKIT_BOOT_VOLUME_H
#define WELLKIT_BOOT_VOLUME_H

#include <SupportDefs.h>

#include <string>
#include <sys/stat.h>

namespace wellkit {

class BootVolume {
public:
	// The host folder of the volume, absolute, without a trailing slash:
	// WELLKIT_BOOT when it is set (a relative value joined to the folder
	// the process started in), else the default below XDG_DATA_HOME or
	// HOME. A WELLKIT_BOOT that is set never gives way to the default:
	// B_BAD_VALUE when it is empty, B_ERROR when it is relative and the
	// starting folder cannot be named, each with one line on standard
	// error the first time. B_ERROR, silently, when it is unset and
	// neither XDG_DATA_HOME nor HOME give an absolute folder.
	[[nodiscard]] static status_t root(std::string* host);

	// "/boot" or "/boot/..." becomes the host path inside the volume; any
	// other path comes back unchanged.
	[[nodiscard]] static status_t to_host(const std::string& platform, std::string* host);
	// As above; a platform path whose volume cannot be found comes back
	// unchanged (and so names nothing).
	static std::string to_host(const std::string& platform);

	// A host path inside the volume becomes "/boot/..."; any other path
	// comes back unchanged.
	static std::string to_platform(const std::string& host);

	// Whether the file or folder at the host path `host`, whose status
	// (links followed for a folder, not for a file) is `st`, may hold the
	// user's settings or clipboard: it must belong to this user or root,
	// and others may not write it, or another user could read what this
	// user puts there or put there what this user takes for their own.
	// B_OK, or B_NOT_ALLOWED with one line on standard error naming it
	// (`kind`, such as "clipboard folder") and why, once a process for each
	// path and reason.
	[[nodiscard]] static status_t check_owner(const std::string& host, const struct stat& st,
	                                          const char* kind);
	// As above, with the status read by stat (lstat when `follow` is
	// false); B_OK when nothing is at `host`, or the status of the
	// failed call.
	[[nodiscard]] static status_t check_owner(const std::string& host, const char* kind,
	                                          bool follow = true);

	// True for "/boot" and paths below it.
	static bool is_platform_path(const std::string& path);

	// Makes the volume folder (mode 0700) with "home/config/settings" and
	// "home/config/add-ons" when missing; folders that exist are kept. Each
	// volume folder is made once a process: later calls for the same folder
	// return B_OK at once. The Storage Kit calls this at the first use of a
	// "/boot" path. On failure the folder that could not be made (or is
	// not a folder) is stored in *failed_at when given, and errno holds
	// the reason; a volume path of PATH_MAX bytes or more fails with
	// B_NAME_TOO_LONG before anything is made.
	[[nodiscard]] static status_t ensure_created(std::string* failed_at = nullptr);
};

} // namespace wellkit

#endif
