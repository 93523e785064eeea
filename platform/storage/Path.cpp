// BPath keeps the path as the platform shows it: "/boot/..." inside the boot
// volume, the host's own path elsewhere.
#include <Path.h>

#include <Directory.h>
#include <Entry.h>

#include <BootVolume.h>

#include "HostPath.h"
#include "RefIndex.h"

using wellkit::BootVolume;

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	// The result is dropped here; InitCheck() reports it.
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT)
{
	SetTo(entry);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
	SetTo(ref);
}

BPath::BPath(const BPath& other) : fStatus(other.fStatus), fPath(other.fPath) {}

BPath::~BPath() {}

BPath& BPath::operator=(const BPath& other)
{
	fStatus = other.fStatus;
	fPath = other.fPath;
	return *this;
}

BPath& BPath::operator=(const char* path)
{
	SetTo(path);
	return *this;
}

// The setters and Append() end here once their checks pass, with a path in either form. Without
// normalize a platform path is stored as given and any other is made absolute; with it, the folder
// part is resolved on the host. The last step turns a host path back into the platform's form.
status_t BPath::_Set(const std::string& path, bool normalize)
{
	std::string shown = path;
	if (normalize) {
		std::string host;
		status_t status = wellkit::host_path_for(path.c_str(), &host);
		if (status == B_OK)
			status = wellkit::canonical_entry_path(host, &shown);
		if (status != B_OK) {
			// Unset() sets the status to B_NO_INIT, so the error is stored after it.
			Unset();
			return fStatus = status;
		}
	} else if (!BootVolume::is_platform_path(path)) {
		std::string host;
		status_t status = wellkit::host_path_for(path.c_str(), &host);
		if (status != B_OK) {
			Unset();
			return fStatus = status;
		}
		shown = host;
	}
	fPath = BootVolume::is_platform_path(shown) ? shown : BootVolume::to_platform(shown);
	return fStatus = B_OK;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (path == NULL || path[0] == '\0' || (leaf != NULL && leaf[0] == '/')) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// A copy is taken first, so path may point into this object's own text, as in SetTo(Path(),
	// "x").
	std::string full = path;
	if (leaf != NULL && leaf[0] != '\0')
		full += std::string("/") + leaf;
	return _Set(wellkit::clean_path(full), normalize);
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
	if (dir == NULL || dir->InitCheck() != B_OK || (leaf != NULL && leaf[0] == '/')) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	std::string full = dir->_HostPath();
	if (leaf != NULL && leaf[0] != '\0')
		full += std::string("/") + leaf;
	return _Set(wellkit::clean_path(full), normalize);
}

status_t BPath::SetTo(const BEntry* entry)
{
	if (entry == NULL || entry->InitCheck() != B_OK) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return _Set(entry->_HostPath(), false);
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == NULL)
		return fStatus = B_BAD_VALUE;
	std::string host;
	status_t status = wellkit::path_for_ref(*ref, &host);
	if (status != B_OK)
		return fStatus = status;
	return _Set(host, false);
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	// A refused argument leaves the path as it was, but a failure inside _Set() clears it.
	// Appending "config/" to "/boot/home" gives "/boot/home/config".
	if (path == NULL || path[0] == '/')
		return B_BAD_VALUE;
	if (path[0] == '\0')
		return B_OK;
	std::string current = fPath;
	return _Set(wellkit::clean_path(current + "/" + path), normalize);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::InitCheck() const
{
	return fStatus;
}

const char* BPath::Path() const
{
	// The pointer goes into fPath, so it must not be used after the object is changed or
	// destroyed.
	return fStatus == B_OK ? fPath.c_str() : NULL;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return NULL;
	// For "/boot/home" the last slash is at 5, so the result starts at 6, "home"; for "/" it is
	// the empty string at the end.
	size_t slash = fPath.rfind('/');
	return fPath.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

status_t BPath::GetParent(BPath* path) const
{
	if (path == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	// Works on the text alone: "/boot/home" gives "/boot", then "/", where it stops. The parent is
	// a separate string before path is written, so an object can be set to its own parent.
	std::string parent = wellkit::parent_of(fPath);
	path->fPath = parent;
	path->fStatus = B_OK;
	return B_OK;
}

bool BPath::operator==(const BPath& other) const
{
	// Two objects without a path are equal even when their error codes differ.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	if (fStatus != B_OK || path == NULL)
		return fStatus != B_OK && path == NULL;
	// The given string is compared as it stands, so "/boot/home/" does not match a stored
	// "/boot/home".
	return fPath == path;
}

bool BPath::operator!=(const BPath& other) const
{
	return !(*this == other);
}

bool BPath::operator!=(const char* path) const
{
	return !(*this == path);
}
