// BFile: the node's descriptor opened in the caller's mode, used for both
// the data and the attributes.
#include <File.h>

#include <Directory.h>
#include <Entry.h>

#include "HostPath.h"
#include "RefIndex.h"

#include <ErrnoStatus.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using wellkit::status_from_last_errno;

namespace {

// Opens a file in the caller's mode and reads, writes, seeks and resizes it through the one
// descriptor its BNode base holds. Each SetTo reduces its argument to a host path for _SetToHost,
// which turns the mode bits into open flags and, for B_OPEN_NO_TRAVERSE, leaves the opening to
// _OpenRegular. fMode keeps the mode, and reading, writing and resizing check it before they reach
// the host. Read, Write and Seek share the descriptor's offset, which ReadAt and WriteAt leave
// where it is.
const uint32 kAccessMask = 0x3;

// Why `file` may not be read or written at `position`: B_NO_INIT when it
// is not open, B_NOT_ALLOWED when its mode does not `allow` it, B_BAD_VALUE
// for a negative position; B_OK when it may.
status_t transfer_refusal(const BFile& file, bool allowed, off_t position = 0)
{
	if (file.InitCheck() != B_OK)
		return B_NO_INIT;
	if (!allowed)
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	return B_OK;
}

// The count a read or write of a descriptor returns, tried again while a
// signal interrupts it; a failure as the status of its errno.
template <typename Transfer> ssize_t retried(Transfer transfer)
{
	ssize_t count;
	do {
		count = transfer();
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_last_errno() : count;
}

} // namespace

BFile::BFile() : fMode(0) {}

BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
	SetTo(ref, openMode);
}

BFile::BFile(const char* path, uint32 openMode) : fMode(0)
{
	SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : fMode(0)
{
	SetTo(dir, path, openMode);
}

BFile::~BFile() {}

status_t BFile::_SetToHost(const std::string& host, uint32 openMode)
{
	Unset();
	// O_NONBLOCK serves the open alone and is taken off again below.
	int flags = O_CLOEXEC | O_NONBLOCK;
	bool writable = true;
	switch (openMode & kAccessMask) {
		case B_READ_ONLY:
			flags |= O_RDONLY;
			writable = false;
			break;
		case B_WRITE_ONLY: flags |= O_WRONLY; break;
		case B_READ_WRITE: flags |= O_RDWR; break;
		// The mask leaves four values and the modes use three; the fourth is refused before
		// anything is opened or created.
		default: return _Fail(B_BAD_VALUE);
	}
	if (openMode & B_CREATE_FILE) {
		flags |= O_CREAT;
		// B_FAIL_IF_EXISTS counts only together with B_CREATE_FILE, since O_EXCL has no defined
		// meaning without O_CREAT.
		if (openMode & B_FAIL_IF_EXISTS)
			flags |= O_EXCL;
	}
	// Truncating needs write access; the host would truncate even a file
	// opened read-only.
	if ((openMode & B_ERASE_FILE) && writable)
		flags |= O_TRUNC;
	// O_APPEND moves to the end before each Write, not just at the open, so an earlier Seek does
	// not change where the bytes land.
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;

	int fd;
	if (openMode & B_OPEN_NO_TRAVERSE) {
		status_t status = _OpenRegular(host, flags, &fd);
		if (status != B_OK)
			return _Fail(status);
	} else {
		do {
			// The mode 0600, less the umask, applies only to a file made here. A link at the path
			// is followed.
			fd = open(host.c_str(), flags, 0600);
		} while (fd < 0 && errno == EINTR);
		if (fd < 0)
			return _Fail(status_from_last_errno());
	}
	struct stat st;
	status_t status = B_OK;
	// Asks the descriptor, not the path, so the answer is about what was really opened. The host
	// lets a folder be opened read-only, so it has to be refused here.
	if (fstat(fd, &st) != 0)
		status = status_from_last_errno();
	else if (S_ISDIR(st.st_mode))
		status = B_IS_A_DIRECTORY;
	if (status != B_OK) {
		close(fd);
		return _Fail(status);
	}
	// Opened non-blocking so a FIFO never hangs the open; data calls block
	// as usual.
	int fdFlags = fcntl(fd, F_GETFL);
	if (fdFlags >= 0)
		(void)fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
	_Adopt(fd, host, false, false);
	// Set only once the open has succeeded; after a failure it keeps the 0 from Unset.
	fMode = openMode;
	return B_OK;
}

// *fd is the caller's to use and close only when B_OK is returned.
status_t BFile::_OpenRegular(const std::string& host, int flags, int* fd)
{
	// What is at the path is looked at through a path-only descriptor that
	// does not follow a link, and only a regular file is then opened, through
	// that descriptor: a link or a device swapped in between is never opened.
	// Truncation waits until the file is known to be regular.
	const bool erase = (flags & O_TRUNC) != 0;
	// By the time these flags are used for an existing file, it must be neither created nor
	// refused for existing, and ftruncate does the erasing.
	const int openFlags = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
	// Another round is needed only when the path was empty at the look and taken at the create.
	// After four such rounds the result is B_BUSY.
	for (int attempt = 0; attempt < 4; attempt++) {
		int pathFd = open(host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
		if (pathFd < 0) {
			// A link with a missing target does not come here, since O_PATH with O_NOFOLLOW opens
			// the link itself.
			if (errno != ENOENT || !(flags & O_CREAT))
				return status_from_last_errno();
			// Nothing there: make the file, refusing whatever appears
			// meanwhile (a link included), and look again if it did.
			*fd = open(host.c_str(), openFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
			if (*fd >= 0)
				return B_OK;
			if (errno == EEXIST && !(flags & O_EXCL))
				continue;
			return status_from_last_errno();
		}
		struct stat st;
		status_t status = B_OK;
		// The kind of node is judged before its existence: with O_EXCL set, a folder at the path
		// gives B_IS_A_DIRECTORY, and only a regular file gives B_FILE_EXISTS.
		if (fstat(pathFd, &st) != 0)
			status = status_from_last_errno();
		else if (S_ISLNK(st.st_mode))
			status = B_LINK_LIMIT;
		else if (S_ISDIR(st.st_mode))
			status = B_IS_A_DIRECTORY;
		else if (!S_ISREG(st.st_mode))
			status = B_NOT_ALLOWED;
		else if (flags & O_EXCL)
			status = B_FILE_EXISTS;
		if (status == B_OK) {
			// This name leads to the very node pathFd holds, even if the path has been given to
			// another since. Access permission is checked by this second open, as O_PATH does not
			// ask for it.
			const std::string proc = "/proc/self/fd/" + std::to_string(pathFd);
			*fd = open(proc.c_str(), openFlags);
			if (*fd < 0)
				status = status_from_last_errno();
			else if (erase && ftruncate(*fd, 0) != 0) {
				status = status_from_last_errno();
				close(*fd);
			}
		}
		close(pathFd);
		return status;
	}
	return B_BUSY;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	if (ref == NULL)
		return _Fail(B_BAD_VALUE);
	std::string host;
	status_t status = wellkit::path_for_ref(*ref, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host, openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	std::string host;
	status_t status = wellkit::host_path_for(path, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host, openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	std::string host;
	status_t status = _HostPathIn(dir, path, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host, openMode);
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}

// fMode is 0 in an unset file too, which alone would pass for B_READ_ONLY, so InitCheck has to
// agree.
bool BFile::IsReadable() const
{
	uint32 access = fMode & kAccessMask;
	return InitCheck() == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	uint32 access = fMode & kAccessMask;
	return InitCheck() == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (status_t refused = transfer_refusal(*this, IsReadable()))
		return refused;
	return retried([&] { return read(_Descriptor(), buffer, size); });
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (status_t refused = transfer_refusal(*this, IsWritable()))
		return refused;
	return retried([&] { return write(_Descriptor(), buffer, size); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (status_t refused = transfer_refusal(*this, IsReadable(), position))
		return refused;
	return retried([&] { return pread(_Descriptor(), buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (status_t refused = transfer_refusal(*this, IsWritable(), position))
		return refused;
	return retried([&] { return pwrite(_Descriptor(), buffer, size, position); });
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	// Keeps out further modes the host's lseek may know. position may be negative for SEEK_CUR and
	// SEEK_END: in a 10-byte file, -4 from SEEK_END gives 6.
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(_Descriptor(), position, static_cast<int>(seekMode));
	return result < 0 ? status_from_last_errno() : result;
}

off_t BFile::Position() const
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	// Moving by 0 from the current place only reports the offset. A pipe has none, so there this
	// fails.
	off_t result = lseek(_Descriptor(), 0, SEEK_CUR);
	return result < 0 ? status_from_last_errno() : result;
}

status_t BFile::GetSize(off_t* size) const
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	if (size == NULL)
		return B_BAD_VALUE;
	struct stat st;
	if (fstat(_Descriptor(), &st) != 0)
		return status_from_last_errno();
	*size = st.st_size;
	return B_OK;
}

status_t BFile::SetSize(off_t size)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (size < 0)
		return B_BAD_VALUE;
	// Growing a 10-byte file to 100 adds 90 zero bytes. The offset does not move: after shrinking
	// to 4 it may still be 10, beyond the end.
	return ftruncate(_Descriptor(), size) == 0 ? B_OK : status_from_last_errno();
}
