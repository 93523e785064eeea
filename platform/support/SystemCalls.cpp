// Host-call wrappers on POSIX calls; see SystemCalls.h.
#include "SystemCalls.h"

#include "ErrnoStatus.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace wellkit {

namespace {

// Names longer than this are refused rather than grown into.
const size_t kLongestName = 1u << 20;

void unlink_keeping_errno(const std::string& path)
{
	const int error = errno;
	(void)unlink(path.c_str());
	errno = error;
}

// The folder that holds path: "." for a bare name, "/" for one at the root.
std::string folder_of(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// Moves `size` bytes with step(done), a read or write of the bytes past
// the first `done` that returns how many it moved: again after a short or
// an interrupted one; one that moves nothing (the end of a file, a file
// that takes nothing) fails as EIO: it would be made again forever.
template <typename Step> status_t move_all(size_t size, Step&& step)
{
	size_t done = 0;
	while (done < size) {
		const ssize_t moved = step(done);
		if (moved < 0) {
			if (errno == EINTR)
				continue;
			return status_from_last_errno();
		}
		if (moved == 0) {
			errno = EIO;
			return status_from_errno(EIO);
		}
		done += static_cast<size_t>(moved);
	}
	return B_OK;
}

} // namespace

status_t write_all(int fd, const void* data, size_t size)
{
	const char* bytes = static_cast<const char*>(data);
	return move_all(size, [&](size_t done) { return write(fd, bytes + done, size - done); });
}

status_t read_all(int fd, const ReadSink& sink)
{
	char piece[64 * 1024];
	for (;;) {
		const ssize_t got = read(fd, piece, sizeof(piece));
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return status_from_last_errno();
		}
		if (got == 0)
			return B_OK;
		const status_t status = sink(piece, static_cast<size_t>(got));
		if (status != B_OK)
			return status;
	}
}

status_t read_all(int fd, std::string* contents, size_t limit)
{
	contents->clear();
	return read_all(fd, [contents, limit](const char* data, size_t size) -> status_t {
		if (size > limit - contents->size()) {
			errno = EFBIG;
			return B_BAD_VALUE;
		}
		contents->append(data, size);
		return B_OK;
	});
}

status_t read_exactly(int fd, void* data, size_t size)
{
	char* bytes = static_cast<char*>(data);
	return move_all(size, [&](size_t done) { return read(fd, bytes + done, size - done); });
}

status_t read_exactly_at(int fd, void* data, size_t size, off_t offset)
{
	if (offset < 0) {
		errno = EINVAL;
		return B_BAD_VALUE;
	}
	char* bytes = static_cast<char*>(data);
	return move_all(size, [&](size_t done) {
		return pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
	});
}

std::string untrusted_reason(const struct stat& st, mode_t writers)
{
	if (st.st_uid != geteuid() && st.st_uid != 0)
		return "belongs to user " + std::to_string(st.st_uid);
	const mode_t open_to = st.st_mode & writers & (S_IWGRP | S_IWOTH);
	if (open_to == (S_IWGRP | S_IWOTH))
		return "may be written by its group and others";
	if (open_to == S_IWGRP)
		return "may be written by its group";
	if (open_to == S_IWOTH)
		return "may be written by others";
	return "";
}

status_t make_folder_chain(const std::string& path, mode_t mode, std::vector<std::string>* made,
                           std::string* failed_at)
{
	struct stat st;
	if (stat(path.c_str(), &st) == 0) {
		if (S_ISDIR(st.st_mode))
			return B_OK;
		if (failed_at != nullptr)
			*failed_at = path;
		errno = ENOTDIR;
		return B_NOT_A_DIRECTORY;
	}
	const size_t slash = path.find_last_of('/');
	if (slash != std::string::npos && slash > 0) {
		const status_t parent = make_folder_chain(path.substr(0, slash), mode, made, failed_at);
		if (parent != B_OK)
			return parent;
	}
	if (mkdir(path.c_str(), mode) != 0) {
		// Another process may have made it in between.
		if (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			return B_OK;
		if (errno == EEXIST)
			errno = ENOTDIR;
		if (failed_at != nullptr)
			*failed_at = path;
		return status_from_last_errno();
	}
	// The mode is meant as given, whatever the umask; a folder that keeps
	// the umask's narrower mode still works for its maker.
	(void)chmod(path.c_str(), mode);
	if (made != nullptr)
		made->push_back(path);
	return B_OK;
}

status_t replace_file_atomically(const std::string& path, const void* data, size_t size,
                                 const ReplaceOptions& options, ReplacedFile* replaced)
{
	std::string temporary = options.temporary;
	UniqueFd fd;
	if (temporary.empty()) {
		const std::string folder = folder_of(path);
		temporary = (folder == "/" ? "" : folder) + "/.wellkit-XXXXXX";
		fd.reset(mkostemp(&temporary[0], O_CLOEXEC));
	} else {
		// A temporary file left by a writer that died is simply replaced.
		if (unlink(temporary.c_str()) != 0 && errno != ENOENT)
			return status_from_last_errno();
		fd.reset(open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
		              options.mode));
	}
	if (!fd.is_open())
		return status_from_last_errno();

	status_t status = write_all(fd.get(), data, size);
	struct stat written;
	if (status == B_OK && fchmod(fd.get(), options.mode) != 0)
		status = status_from_last_errno();
	if (status == B_OK && fsync(fd.get()) != 0)
		status = status_from_last_errno();
	if (status == B_OK && fstat(fd.get(), &written) != 0)
		status = status_from_last_errno();
	if (status == B_OK && rename(temporary.c_str(), path.c_str()) != 0)
		status = status_from_last_errno();
	if (status != B_OK) {
		fd.reset();
		unlink_keeping_errno(temporary);
		return status;
	}

	if (replaced != nullptr) {
		replaced->fd = std::move(fd);
		replaced->written = written;
		replaced->published = true;
	} else if (close(fd.release()) != 0) {
		// The data was synced already; a late error still says something
		// went wrong with the file.
		status = status_from_last_errno();
	}
	if (!options.sync_folder)
		return status;
	const UniqueFd folder(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!folder.is_open())
		return status_from_last_errno();
	if (fsync(folder.get()) != 0 && status == B_OK)
		status = status_from_last_errno();
	return status;
}

status_t current_folder(std::string* folder)
{
	std::vector<char> buffer(4096);
	while (getcwd(buffer.data(), buffer.size()) == nullptr) {
		if (errno != ERANGE)
			return status_from_last_errno();
		if (buffer.size() >= kLongestName) {
			errno = ENAMETOOLONG;
			return B_NAME_TOO_LONG;
		}
		buffer.resize(buffer.size() * 2);
	}
	*folder = buffer.data();
	return B_OK;
}

status_t read_link(const std::string& path, std::string* target)
{
	std::vector<char> buffer(256);
	for (;;) {
		const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
		if (length < 0)
			return status_from_last_errno();
		// A target that fills the buffer may have been cut short.
		if (static_cast<size_t>(length) < buffer.size()) {
			target->assign(buffer.data(), static_cast<size_t>(length));
			return B_OK;
		}
		if (buffer.size() >= kLongestName) {
			errno = ENAMETOOLONG;
			return B_NAME_TOO_LONG;
		}
		buffer.resize(buffer.size() * 2);
	}
}

status_t platform_library_folder(std::string* folder)
{
	Dl_info self{};
	if (dladdr(reinterpret_cast<void*>(&platform_library_folder), &self) == 0 ||
	    self.dli_fname == nullptr)
		return B_ENTRY_NOT_FOUND;
	const char* slash = std::strrchr(self.dli_fname, '/');
	if (slash == nullptr)
		return B_ENTRY_NOT_FOUND;
	folder->assign(self.dli_fname, slash == self.dli_fname ? 1 : size_t(slash - self.dli_fname));
	return B_OK;
}

} // namespace wellkit
