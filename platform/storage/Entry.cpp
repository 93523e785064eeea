// entry_ref and BEntry. A BEntry holds the host path of its entry, with the
// folder part resolved to the real folder.
#include <Entry.h>

#include <Directory.h>
#include <Path.h>

#include "AttributeStore.h"
#include "HostPath.h"
#include "RefIndex.h"

#include <ErrnoStatus.h>
#include <FaultInjection.h>
#include <SystemCalls.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using wellkit::status_from_last_errno;

// entry_ref

entry_ref::entry_ref()
    : device(static_cast<dev_t>(-1)), directory(static_cast<ino_t>(-1)), name(NULL)
{
}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
    : device(dev), directory(dir), name(NULL)
{
	(void)set_name(leaf);
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(NULL)
{
	(void)set_name(other.name);
}

entry_ref::~entry_ref()
{
	std::free(name);
}

status_t entry_ref::set_name(const char* leaf)
{
	if (leaf == name)
		return B_OK;
	// A name no longer than the one held fits in its buffer, which was
	// made for at least that many bytes: a ref reused for one entry after
	// another allocates only for a name longer than the one it holds.
	if (leaf != NULL && name != NULL) {
		const size_t length = std::strlen(leaf);
		if (length <= std::strlen(name)) {
			std::memmove(name, leaf, length + 1);
			return B_OK;
		}
	}
	char* copy = NULL;
	if (leaf != NULL) {
		copy = strdup(leaf);
		if (copy == NULL)
			return B_NO_MEMORY;
	}
	std::free(name);
	name = copy;
	return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	if (name == NULL || other.name == NULL)
		return name == other.name;
	return std::strcmp(name, other.name) == 0;
}

bool entry_ref::operator!=(const entry_ref& other) const
{
	return !(*this == other);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		(void)set_name(other.name);
	}
	return *this;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	std::string host;
	status_t status = wellkit::host_path_for(path, &host);
	if (status != B_OK)
		return status;
	return wellkit::ref_for_host_path(host, ref);
}

// BEntry

BEntry::BEntry() : fStatus(B_NO_INIT), fHostPath(NULL) {}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT), fHostPath(NULL)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT), fHostPath(NULL)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
    : fStatus(B_NO_INIT), fHostPath(NULL)
{
	SetTo(dir, path, traverse);
}

BEntry::BEntry(const BEntry& other) : fStatus(B_NO_INIT), fHostPath(NULL)
{
	*this = other;
}

BEntry::~BEntry()
{
	Unset();
}

BEntry& BEntry::operator=(const BEntry& other)
{
	if (this == &other)
		return *this;
	Unset();
	if (other.fHostPath != NULL) {
		fHostPath = strdup(other.fHostPath);
		if (fHostPath == NULL) {
			fStatus = B_NO_MEMORY;
			return *this;
		}
	}
	fStatus = other.fStatus;
	return *this;
}

status_t BEntry::_SetHostPath(const char* host, bool traverse)
{
	Unset();
	std::string target = host;
	if (traverse) {
		fStatus = wellkit::follow_links(target, &target);
		if (fStatus != B_OK)
			return fStatus;
	}
	std::string canonical;
	fStatus = wellkit::canonical_entry_path(target, &canonical);
	if (fStatus != B_OK)
		return fStatus;
	fHostPath = strdup(canonical.c_str());
	fStatus = fHostPath == NULL ? B_NO_MEMORY : B_OK;
	return fStatus;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == NULL)
		return fStatus = B_BAD_VALUE;
	std::string host;
	fStatus = wellkit::path_for_ref(*ref, &host);
	if (fStatus != B_OK)
		return fStatus;
	return _SetHostPath(host.c_str(), traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	std::string host;
	fStatus = wellkit::host_path_for(path, &host);
	if (fStatus != B_OK)
		return fStatus;
	return _SetHostPath(host.c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	Unset();
	std::string folder;
	if (dir != NULL && dir->InitCheck() == B_OK)
		folder = dir->_HostPath();
	else if (path == NULL || path[0] != '/')
		return fStatus = B_BAD_VALUE;
	std::string host;
	fStatus = wellkit::host_path_in(folder, path, &host);
	if (fStatus != B_OK)
		return fStatus;
	return _SetHostPath(host.c_str(), traverse);
}

void BEntry::Unset()
{
	std::free(fHostPath);
	fHostPath = NULL;
	fStatus = B_NO_INIT;
}

status_t BEntry::InitCheck() const
{
	return fStatus;
}

const char* BEntry::_HostPath() const
{
	return fStatus == B_OK ? fHostPath : NULL;
}

namespace {

bool entry_mode(const char* host, mode_t* mode)
{
	struct stat st;
	if (host == NULL || lstat(host, &st) != 0)
		return false;
	*mode = st.st_mode;
	return true;
}

} // namespace

bool BEntry::Exists() const
{
	mode_t mode;
	return entry_mode(_HostPath(), &mode);
}

bool BEntry::IsFile() const
{
	mode_t mode;
	return entry_mode(_HostPath(), &mode) && S_ISREG(mode);
}

bool BEntry::IsDirectory() const
{
	mode_t mode;
	return entry_mode(_HostPath(), &mode) && S_ISDIR(mode);
}

bool BEntry::IsSymLink() const
{
	mode_t mode;
	return entry_mode(_HostPath(), &mode) && S_ISLNK(mode);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (ref == NULL)
		return B_BAD_VALUE;
	return wellkit::ref_for_host_path(fHostPath, ref);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(this);
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string leaf = wellkit::leaf_of(fHostPath);
	if (std::string(fHostPath) == "/")
		leaf = "/";
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	std::memcpy(buffer, leaf.c_str(), leaf.size() + 1);
	return B_OK;
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	if (dir == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (std::string(fHostPath) == "/")
		return B_ENTRY_NOT_FOUND;
	return dir->_SetToHost(wellkit::parent_of(fHostPath));
}

status_t BEntry::GetParent(BEntry* entry) const
{
	if (entry == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (std::string(fHostPath) == "/")
		return B_ENTRY_NOT_FOUND;
	return entry->_SetHostPath(wellkit::parent_of(fHostPath).c_str(), false);
}

namespace {

// Renames without replacing an existing entry. Falls back to a hard link
// (which refuses an existing name too) where the file system cannot
// rename that way.
int rename_no_replace(const char* from, const char* to)
{
	if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS)
		return -1;
	struct stat st;
	if (lstat(from, &st) != 0)
		return -1;
	if (S_ISDIR(st.st_mode)) {
		if (lstat(to, &st) == 0) {
			errno = EEXIST;
			return -1;
		}
		return rename(from, to);
	}
	if (link(from, to) != 0)
		return -1;
	return unlink(from);
}

// Copies the data, mode, times and attributes of the regular file from
// into the new file to.
status_t copy_regular_file(const std::string& from, const std::string& to)
{
	int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (in < 0)
		return status_from_last_errno();
	struct stat st;
	if (fstat(in, &st) != 0) {
		status_t status = status_from_last_errno();
		close(in);
		return status;
	}
	int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	if (out < 0) {
		status_t status = status_from_last_errno();
		close(in);
		return status;
	}
	status_t status = wellkit::read_all(
	    in, [out](const char* data, size_t size) { return wellkit::write_all(out, data, size); });
	if (status == B_OK)
		status = wellkit::AttributeStore::copy_all(in, out);
	if (status == B_OK && fchmod(out, st.st_mode & 07777) != 0)
		status = status_from_last_errno();
	if (status == B_OK) {
		struct timespec times[2] = {st.st_atim, st.st_mtim};
		// Times are a courtesy; a file system that refuses them keeps the copy.
		(void)futimens(out, times);
	}
	if (status == B_OK && fsync(out) != 0)
		status = status_from_last_errno();
	if (close(out) != 0 && status == B_OK)
		status = status_from_last_errno();
	close(in);
	return status;
}

status_t copy_link(const std::string& from, const std::string& to)
{
	std::string target;
	const status_t status = wellkit::read_link(from, &target);
	if (status != B_OK)
		return status;
	if (symlink(target.c_str(), to.c_str()) != 0)
		return status_from_last_errno();
	return B_OK;
}

// A name beside `to` that nothing holds yet, for `purpose` (".moving"),
// made free by `make` (which fails with B_FILE_EXISTS while it is taken).
template <typename Make>
status_t beside(const std::string& to, const char* purpose, std::string* name, Make make)
{
	status_t status = B_FILE_EXISTS;
	for (int attempt = 0; attempt < 100 && status == B_FILE_EXISTS; attempt++) {
		char suffix[48];
		std::snprintf(suffix, sizeof(suffix), "%s-%d-%d", purpose, static_cast<int>(getpid()),
		              attempt);
		*name = wellkit::parent_of(to) + "/." + wellkit::leaf_of(to).substr(0, 200) + suffix;
		status = make(*name);
	}
	return status;
}

// Puts the new entry `temp` at `to`, keeping what was there (when
// `clobber` lets it be replaced) under a name beside it, in *old, so that
// the move can still be taken back. The two change places in one step
// where the file system can do that.
status_t place_undoably(const std::string& temp, const std::string& to, bool clobber,
                        std::string* old)
{
	old->clear();
	if (!clobber)
		return rename_no_replace(temp.c_str(), to.c_str()) == 0 ? B_OK : status_from_last_errno();
	struct stat st;
	if (lstat(to.c_str(), &st) != 0) {
		if (errno != ENOENT)
			return status_from_last_errno();
		return rename_no_replace(temp.c_str(), to.c_str()) == 0 ? B_OK : status_from_last_errno();
	}
	// A folder is not replaced by a file, as rename would not replace it.
	if (S_ISDIR(st.st_mode))
		return B_IS_A_DIRECTORY;
	if (wellkit::fault_should_fail("storage.exchange"))
		errno = EINVAL;
	else if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
		*old = temp;
		return B_OK;
	}
	if (errno != EINVAL && errno != ENOSYS)
		return status_from_last_errno();
	// No exchange here: what is at `to` goes aside first.
	status_t status = beside(to, ".replaced", old, [&](const std::string& name) {
		return rename_no_replace(to.c_str(), name.c_str()) == 0 ? B_OK : status_from_last_errno();
	});
	if (status != B_OK) {
		old->clear();
		return status;
	}
	if (rename_no_replace(temp.c_str(), to.c_str()) != 0) {
		status = status_from_last_errno();
		(void)rename(old->c_str(), to.c_str());
		old->clear();
		return status;
	}
	return B_OK;
}

// Moves from to to across file systems: a copy beside the target, put in
// place, then the original removed. When the original cannot be removed
// the move is taken back: the copy goes and the entry it replaced returns,
// so that a failed move leaves both folders as they were.
status_t move_by_copy(const std::string& from, const std::string& to, bool clobber)
{
	struct stat st;
	if (lstat(from.c_str(), &st) != 0)
		return status_from_last_errno();
	if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
		return B_NOT_ALLOWED;
	if (!clobber && lstat(to.c_str(), &st) == 0)
		return B_FILE_EXISTS;

	std::string temp;
	status_t status = beside(to, ".moving", &temp, [&](const std::string& name) {
		return S_ISREG(st.st_mode) ? copy_regular_file(from, name) : copy_link(from, name);
	});
	std::string old;
	if (status == B_OK)
		status = place_undoably(temp, to, clobber, &old);
	if (status != B_OK) {
		unlink(temp.c_str());
		return status;
	}
	if (unlink(from.c_str()) != 0) {
		status = status_from_last_errno();
		if (old.empty()) {
			(void)unlink(to.c_str());
		} else if (old == temp) {
			// Exchanged: change back, and the copy is at temp again.
			if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
				(void)unlink(temp.c_str());
		} else {
			(void)rename(old.c_str(), to.c_str());
		}
		return status;
	}
	if (!old.empty())
		(void)unlink(old.c_str());
	return B_OK;
}

} // namespace

status_t BEntry::MoveTo(BDirectory* dir, const char* path, bool clobber)
{
	if (fStatus != B_OK)
		return fStatus;
	std::string folder;
	if (dir != NULL && dir->InitCheck() == B_OK)
		folder = dir->_HostPath();
	else if (path == NULL || path[0] != '/')
		return B_BAD_VALUE;
	std::string leaf = wellkit::leaf_of(fHostPath);
	std::string target;
	status_t status = wellkit::host_path_in(folder, path != NULL ? path : leaf.c_str(), &target);
	if (status == B_OK)
		status = wellkit::canonical_entry_path(target, &target);
	if (status != B_OK)
		return status;
	if (target == fHostPath)
		return B_OK;

	int moved =
	    clobber ? rename(fHostPath, target.c_str()) : rename_no_replace(fHostPath, target.c_str());
	if (moved != 0) {
		if (errno != EXDEV)
			return status_from_last_errno();
		status = move_by_copy(fHostPath, target, clobber);
		if (status != B_OK)
			return status;
	}
	return _SetHostPath(target.c_str(), false);
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	if (lstat(fHostPath, &st) != 0)
		return status_from_last_errno();
	int removed = S_ISDIR(st.st_mode) ? rmdir(fHostPath) : unlink(fHostPath);
	return removed == 0 ? B_OK : status_from_last_errno();
}

bool BEntry::operator==(const BEntry& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return std::strcmp(fHostPath, other.fHostPath) == 0;
}

bool BEntry::operator!=(const BEntry& other) const
{
	return !(*this == other);
}
