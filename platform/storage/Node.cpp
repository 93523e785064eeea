// BNode: a descriptor of the node, opened without following a final link,
// and the attribute calls through the AttributeStore.
#include <Node.h>

#include <Directory.h>
#include <Entry.h>

#include "AttributeStore.h"
#include "EarlierValues.h"
#include "HostPath.h"
#include "JournalledChange.h"
#include "RefIndex.h"

#include <ErrnoStatus.h>
#include <FaultInjection.h>
#include <OpenAhead.h>
#include <OutcomeTally.h>
#include <UnlistedAttributes.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

using wellkit::AttributeStore;
using wellkit::status_from_errno;
using wellkit::status_from_last_errno;

BNode::BNode()
    : fStatus(B_NO_INIT), fFd(-1), fIsLink(false), fPathOnly(false), fFileCounted(false),
      fDevice(0), fInode(0), fIdentityKnown(false), fOpenedAhead(false), fAttrIndex(0),
      fAttrsListed(false)
{
}

namespace {

// Keeps the node's identity as the journal leaves it after one change it
// was lent for. The identity lent is a value of its own beside the keeper,
// so that only it is handed out and the node's fields stay known here.
class IdentityKeeper {
public:
	IdentityKeeper(const wellkit::NodeIdentity& lent, uint64& device, uint64& inode, bool& known)
	    : lent_(lent), device_(device), inode_(inode), known_(known)
	{
	}
	~IdentityKeeper()
	{
		device_ = lent_.device;
		inode_ = lent_.inode;
		known_ = lent_.known;
	}
	IdentityKeeper(const IdentityKeeper&) = delete;
	IdentityKeeper& operator=(const IdentityKeeper&) = delete;

private:
	const wellkit::NodeIdentity& lent_;
	uint64& device_;
	uint64& inode_;
	bool& known_;
};

} // namespace

BNode::BNode(const entry_ref* ref) : BNode()
{
	SetTo(ref);
}

BNode::BNode(const char* path) : BNode()
{
	SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path) : BNode()
{
	SetTo(dir, path);
}

BNode::BNode(const BNode& other) : BNode()
{
	*this = other;
}

BNode::~BNode()
{
	BNode::Unset();
}

BNode& BNode::operator=(const BNode& other)
{
	if (this == &other)
		return *this;
	BNode::Unset();
	if (other.fFd >= 0) {
		int fd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
		if (fd < 0) {
			fStatus = status_from_last_errno();
			return *this;
		}
		_Adopt(fd, other.fHostPath, other.fIsLink, other.fPathOnly);
		fAttrNames = other.fAttrNames;
		fAttrIndex = other.fAttrIndex;
		fAttrsListed = other.fAttrsListed;
	} else {
		fStatus = other.fStatus;
	}
	return *this;
}

void BNode::_Adopt(int fd, std::string host, bool isLink, bool pathOnly)
{
	BNode::Unset();
	fFd = fd;
	fHostPath = std::move(host);
	fIsLink = isLink;
	fPathOnly = pathOnly;
	fStatus = B_OK;
}

status_t BNode::_Fail(status_t status)
{
	BNode::Unset();
	fStatus = status;
	return status;
}

status_t BNode::_OpenAt(int dirFd, const char* name, std::string host)
{
	// The common case, a file or a folder; anything else takes the
	// path-only way below, and so does an entry that is a link or that the
	// caller cannot read by the time it is opened.
	const int fd = wellkit::open_file_or_folder_at(dirFd, name);
	if (fd >= 0) {
		_Adopt(fd, std::move(host), false, false);
		return B_OK;
	}
	return _OpenPathFirst(dirFd, name, std::move(host));
}

status_t BNode::_OpenPathFirst(int dirFd, const char* name, std::string host)
{
	// A path-only descriptor first: it opens nothing (no device is opened,
	// no FIFO gains a reader) and does not follow a final link, and it
	// tells what the node is.
	int pathFd = openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
	if (pathFd < 0)
		return _Fail(status_from_last_errno());
	struct stat st;
	if (fstat(pathFd, &st) != 0) {
		status_t status = status_from_last_errno();
		close(pathFd);
		return _Fail(status);
	}
	// A socket cannot be opened at all (open refuses it with ENXIO), so it
	// stays what it always was here: no node.
	if (S_ISSOCK(st.st_mode)) {
		close(pathFd);
		return _Fail(status_from_errno(ENXIO));
	}
	// Only a file or a folder is opened for reading, and through the
	// path-only descriptor, so it is the node just looked at. Anything else
	// (a link, a FIFO, a device), and a node the caller cannot
	// read, keeps the path-only descriptor; attribute calls on it get the
	// kernel's verdict by path.
	if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
		const std::string proc = "/proc/self/fd/" + std::to_string(pathFd);
		int fd = open(proc.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		if (fd >= 0) {
			close(pathFd);
			_Adopt(fd, std::move(host), false, false);
			return B_OK;
		}
		if (errno != EACCES && errno != EPERM) {
			status_t status = status_from_last_errno();
			close(pathFd);
			return _Fail(status);
		}
	}
	_Adopt(pathFd, std::move(host), S_ISLNK(st.st_mode), true);
	return B_OK;
}

status_t BNode::_SetToHost(const std::string& host)
{
	return _OpenAt(AT_FDCWD, host.c_str(), host);
}

status_t BNode::SetTo(const entry_ref* ref)
{
	if (ref == NULL)
		return _Fail(B_BAD_VALUE);
	// A held folder opens the entry relative to its descriptor; the host
	// path recorded is made from the folder's last known one, in the
	// buffer of the path before, so that a node set to one file after
	// another allocates nothing for it. A node opened ahead needs no
	// descriptor of the folder, only to know that the index holds one.
	std::string host = std::move(fHostPath);
	if (wellkit::OpenAhead::running() &&
	    _AdoptOpenedAhead(*ref, wellkit::RefIndex::holds_entry(*ref, &host), host))
		return B_OK;
	std::shared_ptr<const wellkit::FolderDescriptor> folder =
	    wellkit::RefIndex::held_entry(*ref, &host);
	if (folder != nullptr)
		return _OpenAt(folder->fd(), ref->name, std::move(host));
	status_t status = wellkit::path_for_ref(*ref, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host);
}

bool BNode::_AdoptOpenedAhead(const entry_ref& ref, bool held, std::string& host)
{
	if (fEarlier == nullptr)
		fEarlier = std::make_unique<wellkit::EarlierValues>();
	wellkit::OpenAhead::Taken taken;
	if (!wellkit::OpenAhead::take(ref, fEarlier.get(), &taken))
		return false;
	// The open-ahead opens entries of held folders only; one the index
	// has let go of since takes SetTo's way, by the folder's path.
	if (!held) {
		close(taken.fd);
		return false;
	}
	_Adopt(taken.fd, std::move(host), false, false);
	fDevice = taken.device;
	fInode = taken.inode;
	fIdentityKnown = taken.identified;
	fOpenedAhead = true;
	return true;
}

const wellkit::EarlierValues* BNode::_Earlier() const
{
	return fOpenedAhead ? fEarlier.get() : nullptr;
}

status_t BNode::SetTo(const char* path)
{
	std::string host;
	status_t status = wellkit::host_path_for(path, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host);
}

status_t BNode::SetTo(const BDirectory* dir, const char* path)
{
	std::string host;
	status_t status = _HostPathIn(dir, path, &host);
	if (status != B_OK)
		return _Fail(status);
	return _SetToHost(host);
}

status_t BNode::_HostPathIn(const BDirectory* dir, const char* path, std::string* host)
{
	std::string folder;
	if (dir != NULL && dir->InitCheck() == B_OK)
		folder = dir->_HostPath();
	else if (path == NULL || path[0] != '/')
		return B_BAD_VALUE;
	return wellkit::host_path_in(folder, path, host);
}

void BNode::Unset()
{
	if (fFd >= 0 && !(fOpenedAhead && wellkit::OpenAhead::close_later(fFd)))
		close(fFd);
	fFd = -1;
	fOpenedAhead = false;
	fHostPath.clear();
	fIsLink = false;
	fPathOnly = false;
	fFileCounted = false;
	fIdentityKnown = false;
	fAttrNames.clear();
	fAttrIndex = 0;
	fAttrsListed = false;
	fStatus = B_NO_INIT;
}

status_t BNode::InitCheck() const
{
	return fStatus;
}

namespace {

// B_OK when the node can take attribute calls.
status_t attribute_access(status_t nodeStatus, bool isLink)
{
	if (nodeStatus != B_OK)
		return B_NO_INIT;
	// The host keeps no user attributes on links.
	if (isLink)
		return B_NOT_ALLOWED;
	return B_OK;
}

} // namespace

status_t BNode::GetNextAttrName(char* buffer)
{
	status_t status = attribute_access(fStatus, fIsLink);
	if (status != B_OK)
		return status;
	if (buffer == NULL)
		return B_BAD_VALUE;
	if (!fAttrsListed) {
		status = AttributeStore(fFd, fPathOnly).list(&fAttrNames);
		if (status != B_OK) {
			// A file system without user attributes has none to list; any
			// other failure leaves names unseen, and is recorded.
			const int error = errno;
			if (error != ENOTSUP && error != EOPNOTSUPP)
				wellkit::note_unlisted_attributes(fHostPath, error);
			return status;
		}
		std::sort(fAttrNames.begin(), fAttrNames.end());
		fAttrIndex = 0;
		fAttrsListed = true;
	}
	if (fAttrIndex >= fAttrNames.size())
		return B_ENTRY_NOT_FOUND;
	const std::string& name = fAttrNames[fAttrIndex++];
	// Host names are at most 250 bytes after the prefix, so they fit.
	size_t length = std::min(name.size(), static_cast<size_t>(B_ATTR_NAME_LENGTH - 1));
	std::memcpy(buffer, name.data(), length);
	buffer[length] = '\0';
	return B_OK;
}

status_t BNode::RewindAttrs()
{
	status_t status = attribute_access(fStatus, fIsLink);
	if (status != B_OK)
		return status;
	fAttrNames.clear();
	fAttrIndex = 0;
	fAttrsListed = false;
	return B_OK;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	status_t status = attribute_access(fStatus, fIsLink);
	if (status != B_OK)
		return status;
	if (info == NULL)
		return B_BAD_VALUE;
	if (wellkit::fault_should_fail("storage.attr_info"))
		return B_FILE_ERROR;
	std::string value;
	status = AttributeStore(fFd, fPathOnly).read(name, &value);
	if (status != B_OK)
		return status;
	info->type = wellkit::fault_should_fail("storage.string_type")
	                 ? static_cast<type_code>(B_STRING_TYPE)
	                 : AttributeStore::type_of(value);
	info->size = static_cast<off_t>(value.size());
	return B_OK;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer,
                        size_t length) const
{
	status_t status = attribute_access(fStatus, fIsLink);
	if (status != B_OK)
		return status;
	if (offset < 0 || (buffer == NULL && length > 0))
		return B_BAD_VALUE;
	std::string value;
	status = AttributeStore(fFd, fPathOnly).read(name, &value);
	if (status != B_OK)
		return status;
	if (static_cast<uint64>(offset) >= value.size())
		return 0;
	size_t count = std::min(length, value.size() - static_cast<size_t>(offset));
	count = std::min(count, static_cast<size_t>(SSIZE_MAX));
	std::memcpy(buffer, value.data() + offset, count);
	return static_cast<ssize_t>(count);
}

namespace {

// Writes length bytes at offset (> 0) into the value: the host writes
// values whole, so a copy of the old one is patched, a gap zero-filled.
// Kept out of WriteAttr, whose common way is a whole value.
__attribute__((noinline)) ssize_t patch_value(AttributeStore& store, const std::string& hostPath,
                                              const AttributeStore::HostName& host, off_t offset,
                                              const char* bytes, size_t length,
                                              wellkit::NodeIdentity* identity)
{
	std::string value;
	status_t status = store.read(host.name(), &value);
	if (status == B_ENTRY_NOT_FOUND)
		value.clear();
	else if (status != B_OK)
		return status;
	uint64 end;
	if (__builtin_add_overflow(static_cast<uint64>(offset), length, &end) || end > XATTR_SIZE_MAX)
		return B_BAD_VALUE;
	if (value.size() < end)
		value.resize(static_cast<size_t>(end), '\0');
	if (length > 0)
		std::memcpy(&value[static_cast<size_t>(offset)], bytes, length);
	status = wellkit::journalled_write(store, hostPath, host, value.data(), value.size(), identity);
	if (status != B_OK)
		return status;
	return static_cast<ssize_t>(length);
}

} // namespace

// Inlined into WriteAttr, its one caller.
inline ssize_t BNode::_WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                                 size_t length, size_t* nameLength)
{
	status_t status = attribute_access(fStatus, fIsLink);
	if (status != B_OK)
		return status;
	if (offset < 0 || (buffer == NULL && length > 0) || length > static_cast<size_t>(SSIZE_MAX))
		return B_BAD_VALUE;
	AttributeStore::HostName host;
	status = host.set(name);
	if (status != B_OK)
		return status;
	*nameLength = host.name_length();
	if (wellkit::fault_should_fail("storage.write_attr"))
		return B_DEVICE_FULL;

	AttributeStore store(fFd, fPathOnly);
	const char* bytes = static_cast<const char*>(buffer);
	wellkit::NodeIdentity identity{fDevice, fInode, fIdentityKnown, _Earlier()};
	const IdentityKeeper keeper(identity, fDevice, fInode, fIdentityKnown);
	if (offset != 0)
		return patch_value(store, fHostPath, host, offset, bytes, length, &identity);
	// A string that fills the host's limit was read without its
	// terminator; writing it back must not fail for the NUL alone. The
	// count returned is the bytes stored, so the caller sees that the NUL
	// was left off.
	size_t stored = length;
	if (type == B_STRING_TYPE && length == XATTR_SIZE_MAX + 1 && bytes[length - 1] == '\0')
		stored--;
	status = wellkit::journalled_write(store, fHostPath, host, bytes, stored, &identity);
	return status == B_OK ? static_cast<ssize_t>(stored) : status;
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
	// The host writes a value whole or not at all: any count means it was
	// stored (the one count short of length is a largest string's NUL,
	// left off by design).
	size_t nameLength = 0;
	const ssize_t result = _WriteAttr(name, type, offset, buffer, length, &nameLength);
	if (result < 0) {
		wellkit::record_platform_event({wellkit::PlatformEvent::Kind::kAttributeWrite,
		                                static_cast<status_t>(result), &fHostPath,
		                                name != NULL ? name : "", false, fFileCounted});
		return result;
	}
	wellkit::record_attribute_written(fHostPath, name, nameLength, fFileCounted);
	fFileCounted = true;
	return result;
}

status_t BNode::RemoveAttr(const char* name)
{
	const status_t status = _RemoveAttr(name);
	wellkit::record_platform_event({wellkit::PlatformEvent::Kind::kAttributeRemoval, status,
	                                &fHostPath, name != NULL ? name : "", false});
	return status;
}

status_t BNode::_RemoveAttr(const char* name)
{
	status_t status = attribute_access(fStatus, fIsLink);
	if (status != B_OK)
		return status;
	std::string hostName;
	status = AttributeStore::host_name(name, &hostName);
	if (status != B_OK)
		return status;
	if (wellkit::fault_should_fail("storage.remove_attr"))
		return B_NOT_ALLOWED;
	AttributeStore store(fFd, fPathOnly);
	wellkit::NodeIdentity identity{fDevice, fInode, fIdentityKnown, _Earlier()};
	const IdentityKeeper keeper(identity, fDevice, fInode, fIdentityKnown);
	return wellkit::journalled_remove(store, fHostPath, name, &identity);
}

bool BNode::operator==(const BNode& other) const
{
	if (fFd < 0 || other.fFd < 0)
		return fFd < 0 && other.fFd < 0;
	struct stat mine, theirs;
	if (fstat(fFd, &mine) != 0 || fstat(other.fFd, &theirs) != 0)
		return false;
	return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool BNode::operator!=(const BNode& other) const
{
	return !(*this == other);
}
