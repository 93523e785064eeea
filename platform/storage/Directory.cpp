// BDirectory: a descriptor of the folder and a sorted listing of its names.
#include <Directory.h>

#include <Entry.h>
#include <File.h>

#include "HostPath.h"
#include "RefIndex.h"

#include <ErrnoStatus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using wellkit::status_from_last_errno;

// Opens a folder of the host and hands out its names one at a time, in sorted order. Each SetTo
// turns its argument into a host path for _SetToHost, which opens the descriptor and records the
// folder's device and inode. The first GetNextEntry or GetNextRef reads the whole listing, and
// both then advance one shared cursor through it. CountEntries and Contains ask the host afresh
// and leave that cursor alone.
BDirectory::BDirectory() : fDevice(0), fInode(0), fEntryIndex(0), fEntriesListed(false) {}

BDirectory::BDirectory(const entry_ref* ref) : BDirectory()
{
	SetTo(ref);
}

BDirectory::BDirectory(const char* path) : BDirectory()
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) : BDirectory()
{
	SetTo(dir, path);
}

// The copy takes the listing and the cursor along: it goes on from the same name, and from then on
// each object advances by itself.
BDirectory::BDirectory(const BDirectory& other)
    : BNode(other), fDevice(other.fDevice), fInode(other.fInode), fEntries(other.fEntries),
      fEntryIndex(other.fEntryIndex), fEntriesListed(other.fEntriesListed)
{
}

BDirectory::~BDirectory() {}

BDirectory& BDirectory::operator=(const BDirectory& other)
{
	if (this == &other)
		return *this;
	BNode::operator=(other);
	fDevice = other.fDevice;
	fInode = other.fInode;
	fEntries = other.fEntries;
	fEntryIndex = other.fEntryIndex;
	fEntriesListed = other.fEntriesListed;
	return *this;
}

status_t BDirectory::_SetToHost(const std::string& host)
{
	Unset();
	int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	bool pathOnly = false;
	// Only a refused permission leads to the second open; a missing path or one that is no folder
	// fails at once. With the path-only descriptor SetTo succeeds on an unreadable folder, and the
	// refusal comes later, when list_names tries to read it.
	if (fd < 0 && (errno == EACCES || errno == EPERM)) {
		// A folder that cannot be read still names its entries.
		fd = open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
		pathOnly = true;
	}
	if (fd < 0)
		return _Fail(status_from_last_errno());
	struct stat st;
	if (fstat(fd, &st) != 0) {
		// Taken before close, which may change errno.
		status_t status = status_from_last_errno();
		close(fd);
		return _Fail(status);
	}
	_Adopt(fd, host, false, pathOnly);
	fDevice = st.st_dev;
	fInode = st.st_ino;
	return B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	if (ref == NULL)
		return _Fail(B_BAD_VALUE);
	std::string host;
	status_t status = wellkit::path_for_ref(*ref, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host);
}

status_t BDirectory::SetTo(const char* path)
{
	std::string host;
	status_t status = wellkit::host_path_for(path, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host);
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	std::string host;
	status_t status = _HostPathIn(dir, path, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host);
}

void BDirectory::Unset()
{
	BNode::Unset();
	fDevice = 0;
	fInode = 0;
	fEntries.clear();
	fEntryIndex = 0;
	fEntriesListed = false;
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == NULL)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	return entry->SetTo(_HostPath().c_str());
}

// Looks at the entry itself without following a link, so a link whose target is gone still counts.
// Every failure, a refused permission included, reads as false.
bool BDirectory::Contains(const char* path) const
{
	if (InitCheck() != B_OK)
		return false;
	std::string host;
	if (wellkit::host_path_in(_HostPath(), path, &host) != B_OK)
		return false;
	struct stat st;
	return lstat(host.c_str(), &st) == 0;
}

namespace {

// The names in the folder behind fd, "." and ".." left out, sorted.
status_t list_names(int fd, std::vector<std::string>* names)
{
	names->clear();
	// A descriptor of its own: the listing moves its offset, and an O_PATH
	// descriptor cannot be listed.
	int listFd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (listFd < 0)
		return status_from_last_errno();
	DIR* dir = fdopendir(listFd);
	if (dir == NULL) {
		// fdopendir takes over listFd only when it succeeds; here it is still ours to close, while
		// further down closedir does it.
		status_t status = status_from_last_errno();
		close(listFd);
		return status;
	}
	status_t status = B_OK;
	for (;;) {
		// readdir returns NULL both at the end and on an error; only an errno cleared beforehand
		// tells the two apart.
		errno = 0;
		struct dirent* entry = readdir(dir);
		if (entry == NULL) {
			if (errno != 0)
				status = status_from_last_errno();
			break;
		}
		if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
			continue;
		names->push_back(entry->d_name);
	}
	closedir(dir);
	// Sorted by byte value, so "B" comes before "a". After a read error the names may be
	// incomplete; _ListEntries then leaves fEntriesListed false and the next call starts over.
	std::sort(names->begin(), names->end());
	return status;
}

} // namespace

// Takes one snapshot of the folder: names added or removed afterwards do not show until Rewind or
// a new SetTo.
status_t BDirectory::_ListEntries()
{
	if (fEntriesListed)
		return B_OK;
	status_t status = list_names(_Descriptor(), &fEntries);
	if (status != B_OK)
		return status;
	fEntryIndex = 0;
	fEntriesListed = true;
	return B_OK;
}

// The pointer leads into fEntries, so it holds only until the listing is cleared or replaced. With
// two names the calls give index 0, then 1, then B_ENTRY_NOT_FOUND, the cursor staying at 2.
status_t BDirectory::_NextName(const std::string** name)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	status_t status = _ListEntries();
	if (status != B_OK)
		return status;
	if (fEntryIndex >= fEntries.size())
		return B_ENTRY_NOT_FOUND;
	*name = &fEntries[fEntryIndex++];
	return B_OK;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == NULL)
		return B_BAD_VALUE;
	const std::string* name;
	status_t status = _NextName(&name);
	if (status != B_OK)
		return status;
	// The cursor has already passed this name, so one whose entry cannot be set is not offered
	// again before Rewind.
	return entry->SetTo(this, name->c_str(), traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	const std::string* name;
	status_t status = _NextName(&name);
	if (status != B_OK)
		return status;
	// The name goes first, as it may need memory: on failure device and directory keep their old
	// values.
	status = ref->set_name(name->c_str());
	if (status != B_OK)
		return status;
	ref->device = fDevice;
	ref->directory = fInode;
	// The ref carries numbers and a leaf but no folder path, so the path is given to RefIndex
	// under the same two numbers.
	wellkit::RefIndex::remember(fDevice, fInode, _HostPath());
	return B_OK;
}

// Drops the listing, not just the cursor, so that the next call reads the folder as it is by then.
status_t BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	fEntries.clear();
	fEntryIndex = 0;
	fEntriesListed = false;
	return B_OK;
}

// Lists into a vector of its own, so an iteration underway keeps its place; the count may differ
// from that older snapshot. A failure comes back as its status code in place of the count.
int32 BDirectory::CountEntries() const
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	std::vector<std::string> names;
	status_t status = list_names(_Descriptor(), &names);
	if (status != B_OK)
		return status;
	return static_cast<int32>(names.size());
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	std::string host;
	status_t status = wellkit::host_path_in(_HostPath(), path, &host);
	if (status != B_OK)
		return status;
	// Makes only the last component, and fails when the name is taken. If opening the new folder
	// in dir then fails, the folder stays.
	if (mkdir(host.c_str(), 0700) != 0)
		return status_from_last_errno();
	if (dir != NULL)
		return dir->_SetToHost(host);
	return B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	std::string host;
	status_t status = wellkit::host_path_in(_HostPath(), path, &host);
	if (status != B_OK)
		return status;
	// Without B_ERASE_FILE, an existing file is opened with its contents kept unless failIfExists
	// is set.
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : 0);
	BFile local;
	BFile* target = file != NULL ? file : &local;
	return target->_SetToHost(host, mode);
}
