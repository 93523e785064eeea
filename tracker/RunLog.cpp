// Sending a run's output to the add-on's log file, with rotation.
#include "RunLog.h"

#include <ErrnoStatus.h>
#include <SystemError.h>
#include <TerminalOutput.h>
#include <UniqueFd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "MenuEntryText.h"
#include "UserFiles.h"
#include "XdgFolders.h"

namespace wellkit {

namespace {

// Opens the log for appending, made 0600 when missing: without following
// a link, without blocking (a FIFO without a reader fails at once, one with
// a reader is refused below, as is a device) and only when it is a regular
// file, so that the host never waits on the log nor writes anywhere but
// into a file of its own. The SystemError of the call that failed; or,
// when what has the log's name is no file to write into, a descriptor
// that is not open and the reason in *refused ("it is a symbolic link").
ErrorOr<UniqueFd> open_log(const std::string& path, std::string* refused)
{
	struct stat st;
	if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
		*refused = S_ISLNK(st.st_mode) ? "it is a symbolic link" : "not a regular file";
		return UniqueFd();
	}
	UniqueFd fd(open(path.c_str(),
	                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
	                 0600));
	if (!fd.is_open()) {
		// A link or a FIFO put in the file's place since the lstat.
		if (errno == ELOOP || errno == ENXIO) {
			*refused = errno == ELOOP ? "it is a symbolic link" : "not a regular file";
			return UniqueFd();
		}
		return SystemError::from_last_errno("open", path);
	}
	if (fstat(fd.get(), &st) != 0)
		return SystemError::from_last_errno("fstat", path);
	if (!S_ISREG(st.st_mode)) {
		*refused = "not a regular file";
		return UniqueFd();
	}
	const int flags = fcntl(fd.get(), F_GETFL);
	if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
		return SystemError::from_last_errno("fcntl", path);
	return fd;
}

} // namespace

std::string RunLog::path_for(const std::string& addon)
{
	const std::string state = XdgFolders::from_environment().state_home;
	if (state.empty())
		return std::string();
	const size_t slash = addon.find_last_of('/');
	const std::string leaf = slash == std::string::npos ? addon : addon.substr(slash + 1);
	return state + "/wellkit/" + menu_entry_id(leaf) + ".log";
}

status_t RunLog::redirect(const std::string& addon, size_t selected)
{
	const std::string path = path_for(addon);
	if (path.empty()) {
		std::fprintf(stderr, "wellkit: no log: neither XDG_STATE_HOME nor HOME is set\n");
		return B_ENTRY_NOT_FOUND;
	}
	const ErrorOr<void> made = make_folders(path.substr(0, path.find_last_of('/')), 0700, nullptr);
	if (made.is_error()) {
		std::fprintf(stderr, "wellkit: no log: %s\n", made.error().message().c_str());
		return made.status();
	}
	std::string refused;
	ErrorOr<UniqueFd> log = open_log(path, &refused);
	struct stat st;
	if (!log.is_error() && log.value().is_open() && fstat(log.value().get(), &st) == 0 &&
	    st.st_size >= kRotateSize) {
		// Only the file this run opened is moved aside (another run may
		// have rotated it already), and only by renaming: whatever has the
		// old log's name, a link included, is replaced, never written.
		struct stat now;
		if (lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
			(void)rename(path.c_str(), (path + ".1").c_str());
		log = open_log(path, &refused);
	}
	if (log.is_error()) {
		std::fprintf(stderr, "wellkit: no log: %s\n", log.error().message().c_str());
		return log.status();
	}
	const UniqueFd fd = std::move(log.value());
	if (!fd.is_open()) {
		std::fprintf(stderr, "wellkit: no log: %s: %s\n", path.c_str(), refused.c_str());
		return B_NOT_ALLOWED;
	}
	if (dup2(fd.get(), STDOUT_FILENO) < 0 || dup2(fd.get(), STDERR_FILENO) < 0) {
		const int error = errno;
		std::fprintf(stderr, "wellkit: no log: %s\n", std::strerror(error));
		return status_from_errno(error);
	}
	// The log is a file: what goes into it is not escaped for a terminal.
	TerminalOutput::recheck();

	char when[64] = "?";
	const std::time_t now = std::time(nullptr);
	struct tm utc;
	if (gmtime_r(&now, &utc) != nullptr)
		(void)std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S UTC", &utc);
	// Where its windows go: the backend is chosen later, from DISPLAY
	// unless WELLKIT_UI names one.
	const char* display = std::getenv("DISPLAY");
	const char* ui = std::getenv("WELLKIT_UI");
	std::string windows;
	if (ui != nullptr && ui[0] != '\0')
		windows = std::string("WELLKIT_UI=") + ui;
	else if (display != nullptr && display[0] != '\0')
		windows = std::string("display ") + display;
	else
		windows = "no display: windows stay off screen";
	std::fprintf(stderr, "wellkit: %s: %s on %zu selected, process %ld, %s\n", when, addon.c_str(),
	             selected, static_cast<long>(getpid()), windows.c_str());
	return B_OK;
}

} // namespace wellkit
