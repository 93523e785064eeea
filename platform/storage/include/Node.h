// BNode: an open file, folder or link, through which its attributes are
// read, written and removed. One thread at a time may use one node.
//
// Attributes are the host's extended attributes: the attribute NAME is the
// extended attribute "user.NAME", and only the "user." namespace is listed
// or touched. The host records no type, so the type is read from the bytes:
// an attribute is B_STRING_TYPE when its bytes are valid UTF-8, hold no NUL
// except one final terminator, and no control character other than tab,
// line feed and carriage return; any other is B_RAW_TYPE. So a value that
// would be cut short at a NUL, or that is binary made of low bytes (a
// little-endian integer such as 01 00 00 00), is never taken for text.
// WriteAttr stores exactly the bytes given; a string's terminating NUL is
// stored only when the caller passes it. The host keeps at most 65,536
// bytes of a value, so a largest value can be read with no terminator;
// written back as a B_STRING_TYPE value with its NUL, that NUL is the one
// byte too many, and it alone is left off (the string reads back the same;
// WriteAttr then returns the 65,536 bytes stored, not the length given).
// A name is at most 250 bytes (the host's limit less the prefix): longer
// names fail with B_NAME_TOO_LONG. The host keeps no attributes on symbolic
// links in its user namespace: every attribute call on a link fails with
// B_NOT_ALLOWED, and the host refuses them on FIFOs and devices with the
// same code.
// Every attribute call on a node that is not open fails with B_NO_INIT.
// While the host journals an operation (ChangeJournal.h), WriteAttr and
// RemoveAttr record each change before making it; a change the journal
// cannot record is not made and fails with the journal's status (such as
// B_DEVICE_FULL).
#ifndef _NODE_H
#define _NODE_H

#include <StorageDefs.h>
#include <fs_attr.h>

#include <memory>
#include <string>
#include <vector>

class BDirectory;
struct entry_ref;

namespace wellkit {
class EarlierValues;
}

class BNode {
public:
	BNode();
	BNode(const entry_ref* ref);
	BNode(const char* path);
	BNode(const BDirectory* dir, const char* path);
	BNode(const BNode& other);
	virtual ~BNode();

	BNode& operator=(const BNode& other);

	// Opens the node at ref or path without following a final symbolic
	// link. Only a file or a folder is opened for reading; anything else (a
	// FIFO, a device) is reached without being opened, so no device sees
	// an open and no FIFO gains a reader or blocks. A socket is no node
	// (the host cannot open one). B_ENTRY_NOT_FOUND when it does not exist.
	// While the host opens a large selection ahead (OpenAhead.h), a ref
	// of it may get the file or folder its entry named when it was opened
	// ahead, a few entries before.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	virtual void Unset();
	status_t InitCheck() const;

	// The next name of the node's attribute listing, taken when the walk
	// starts (after SetTo or RewindAttrs) and sorted by name, so a walk is
	// the same on every file system. buffer holds B_ATTR_NAME_LENGTH
	// bytes. B_ENTRY_NOT_FOUND at the end, then again on every call until
	// the walk is rewound.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	// The attribute's type (by the rule above) and size in bytes.
	// B_ENTRY_NOT_FOUND when the node has no attribute of that name.
	status_t GetAttrInfo(const char* name, attr_info* info) const;

	// Reads up to length bytes of the value from offset; returns the count
	// (0 at or past the end) or a negative status. type is not checked.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
	                 size_t length) const;
	// offset 0 replaces the value with exactly the given bytes (creating the
	// attribute), but for the terminator of a largest string (see above);
	// offset > 0 patches the existing value, zero-filling a gap. Returns
	// the number of bytes stored (length, but for the largest string's NUL
	// above) or a negative status.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                  size_t length);
	// Removes whatever value the attribute holds at the moment.
	// B_ENTRY_NOT_FOUND when there is no such attribute. The host has no
	// compare-and-remove: a caller that must remove only a value it read
	// reads it again with ReadAttr just before (each of the two is one host
	// call on the node's descriptor for a value up to 4 KiB, three for a
	// larger one), and a value another program writes between those calls
	// is removed all the same.
	status_t RemoveAttr(const char* name);

	bool operator==(const BNode& other) const;
	bool operator!=(const BNode& other) const;

	// Opens the node at a host path, taken as it is. Internal.
	status_t _SetToHost(const std::string& host);

protected:
	// The descriptor and host path of the open node; -1 and empty when
	// the node is not open.
	int _Descriptor() const { return fFd; }
	const std::string& _HostPath() const { return fHostPath; }
	// Closes what the node holds and adopts fd, open for host. pathOnly:
	// opened with O_PATH (attribute calls go through /proc/self/fd).
	void _Adopt(int fd, std::string host, bool isLink, bool pathOnly);
	// Records a failed SetTo: the node is then not open.
	status_t _Fail(status_t status);
	// The host path of path taken relative to dir, or of path alone when it
	// is absolute and dir is NULL or not open. B_BAD_VALUE for a relative
	// path without a usable folder.
	static status_t _HostPathIn(const BDirectory* dir, const char* path, std::string* host);

private:
	// Opens the node name inside the folder dirFd (AT_FDCWD: name is a host
	// path) as SetTo does, recording host as its path.
	status_t _OpenAt(int dirFd, const char* name, std::string host);
	// The careful way of _OpenAt for whatever is not plainly a file or a
	// folder: a path-only descriptor first, reopened for reading through
	// /proc only when it is a file or a folder.
	status_t _OpenPathFirst(int dirFd, const char* name, std::string host);
	// Adopts the node the open-ahead opened for ref, when it did; held:
	// the ref's folder has a descriptor in the index, as SetTo needs.
	bool _AdoptOpenedAhead(const entry_ref& ref, bool held, std::string& host);
	// What the journal is lent of the node beside its identity.
	const wellkit::EarlierValues* _Earlier() const;
	// WriteAttr and RemoveAttr themselves; the public calls pass each
	// outcome to the process's tally (OutcomeTally.h). *nameLength: the
	// length of a name that was made a host name.
	ssize_t _WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                   size_t length, size_t* nameLength);
	status_t _RemoveAttr(const char* name);

	status_t fStatus;
	int fFd;
	std::string fHostPath;
	bool fIsLink;
	// Opened with O_PATH (a link, or a file the caller cannot read):
	// attribute calls go through /proc/self/fd.
	bool fPathOnly;
	// A write through this node succeeded since it was set to its file,
	// so the process's tally (OutcomeTally.h) has counted the file.
	bool fFileCounted;
	// The open node's device and inode, told by the undo journal at the
	// first journalled change through this descriptor; forgotten when the
	// node is set to another.
	uint64 fDevice;
	uint64 fInode;
	bool fIdentityKnown;
	// Opened by the open-ahead: its descriptor is closed there, and
	// fEarlier holds what was read of its attributes.
	bool fOpenedAhead;
	std::unique_ptr<wellkit::EarlierValues> fEarlier;
	std::vector<std::string> fAttrNames;
	size_t fAttrIndex;
	bool fAttrsListed;
};

#endif
