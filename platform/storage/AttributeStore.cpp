// Extended attributes in the host's "user." namespace. The host reads and
// writes a value whole; a value that changes size between the size query
// and the read (ERANGE) is queried again.
#include "AttributeStore.h"

#include <ErrnoStatus.h>
#include <TextEscaping.h>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace wellkit {

namespace {

const char kNamespace[] = "user.";
const size_t kNamespaceLength = sizeof(kNamespace) - 1;
// The host's limit on a whole extended attribute name.
const size_t kHostNameMax = 255;
// Attempts before a value that keeps changing size counts as busy.
const int kAttempts = 8;

// The first read of a value or a name list goes into a buffer of this size
// on the stack: most values and lists fit, and then one call reads them.
// Larger ones are sized with a probe first, as before.
const size_t kFirstReadSize = 4096;

// Appends the names of the "user." namespace in a host name list (names
// with a NUL after each) to names, without the prefix.
void split_names(const char* list, size_t size, std::vector<std::string>* names)
{
	size_t start = 0;
	while (start < size) {
		const void* nul = std::memchr(list + start, '\0', size - start);
		size_t end =
		    nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - list) : size;
		if (end - start > kNamespaceLength &&
		    std::memcmp(list + start, kNamespace, kNamespaceLength) == 0)
			names->emplace_back(list + start + kNamespaceLength, end - start - kNamespaceLength);
		start = end + 1;
	}
}

} // namespace

status_t AttributeStore::check_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return B_BAD_VALUE;
	if (std::strlen(name) > kHostNameMax - kNamespaceLength)
		return B_NAME_TOO_LONG;
	return B_OK;
}

status_t AttributeStore::host_name(const char* name, std::string* host)
{
	status_t status = check_name(name);
	if (status != B_OK)
		return status;
	*host = std::string(kNamespace) + name;
	return B_OK;
}

std::string AttributeStore::proc_path() const
{
	return "/proc/self/fd/" + std::to_string(fd_);
}

status_t AttributeStore::list(std::vector<std::string>* names) const
{
	names->clear();
	char first[kFirstReadSize];
	ssize_t got_first = path_only_ ? listxattr(proc_path().c_str(), first, sizeof first)
	                               : flistxattr(fd_, first, sizeof first);
	if (got_first >= 0) {
		split_names(first, static_cast<size_t>(got_first), names);
		return B_OK;
	}
	if (errno != ERANGE)
		return status_from_last_errno();
	std::string buffer;
	for (int attempt = 0; attempt < kAttempts; attempt++) {
		ssize_t size =
		    path_only_ ? listxattr(proc_path().c_str(), nullptr, 0) : flistxattr(fd_, nullptr, 0);
		if (size < 0)
			return status_from_last_errno();
		if (size == 0)
			return B_OK;
		buffer.resize(static_cast<size_t>(size));
		ssize_t got = path_only_ ? listxattr(proc_path().c_str(), &buffer[0], buffer.size())
		                         : flistxattr(fd_, &buffer[0], buffer.size());
		if (got < 0 && errno == ERANGE)
			continue;
		if (got < 0)
			return status_from_last_errno();
		split_names(buffer.data(), static_cast<size_t>(got), names);
		return B_OK;
	}
	return B_BUSY;
}

status_t AttributeStore::size(const char* name, size_t* size) const
{
	std::string host;
	status_t status = host_name(name, &host);
	if (status != B_OK)
		return status;
	ssize_t got = path_only_ ? getxattr(proc_path().c_str(), host.c_str(), nullptr, 0)
	                         : fgetxattr(fd_, host.c_str(), nullptr, 0);
	if (got < 0)
		return status_from_last_errno();
	*size = static_cast<size_t>(got);
	return B_OK;
}

status_t AttributeStore::read(const char* name, std::string* value) const
{
	std::string host;
	status_t status = host_name(name, &host);
	if (status != B_OK)
		return status;
	char first[kFirstReadSize];
	ssize_t got_first = path_only_
	                        ? getxattr(proc_path().c_str(), host.c_str(), first, sizeof first)
	                        : fgetxattr(fd_, host.c_str(), first, sizeof first);
	if (got_first >= 0) {
		value->assign(first, static_cast<size_t>(got_first));
		return B_OK;
	}
	if (errno != ERANGE)
		return status_from_last_errno();
	for (int attempt = 0; attempt < kAttempts; attempt++) {
		ssize_t size = path_only_ ? getxattr(proc_path().c_str(), host.c_str(), nullptr, 0)
		                          : fgetxattr(fd_, host.c_str(), nullptr, 0);
		if (size < 0)
			return status_from_last_errno();
		value->resize(static_cast<size_t>(size));
		if (size == 0)
			return B_OK;
		ssize_t got = path_only_
		                  ? getxattr(proc_path().c_str(), host.c_str(), &(*value)[0], value->size())
		                  : fgetxattr(fd_, host.c_str(), &(*value)[0], value->size());
		if (got < 0 && errno == ERANGE)
			continue;
		if (got < 0)
			return status_from_last_errno();
		value->resize(static_cast<size_t>(got));
		return B_OK;
	}
	return B_BUSY;
}

status_t AttributeStore::write(const char* name, const std::string& value)
{
	return write(name, value.data(), value.size());
}

status_t AttributeStore::write(const char* name, const char* data, size_t size)
{
	status_t status = check_name(name);
	if (status != B_OK)
		return status;
	// The host name fits: check_name bounds it by the host's limit.
	char host[kHostNameMax + 1];
	std::memcpy(host, kNamespace, kNamespaceLength);
	std::strcpy(host + kNamespaceLength, name);
	int result = path_only_ ? setxattr(proc_path().c_str(), host, data, size, 0)
	                        : fsetxattr(fd_, host, data, size, 0);
	return result == 0 ? B_OK : status_from_last_errno();
}

status_t AttributeStore::remove(const char* name)
{
	std::string host;
	status_t status = host_name(name, &host);
	if (status != B_OK)
		return status;
	int result = path_only_ ? removexattr(proc_path().c_str(), host.c_str())
	                        : fremovexattr(fd_, host.c_str());
	return result == 0 ? B_OK : status_from_last_errno();
}

type_code AttributeStore::type_of(const std::string& value)
{
	const unsigned char* text = reinterpret_cast<const unsigned char*>(value.data());
	// One final NUL is the terminator; any other NUL would cut the text
	// short, and other control characters (C0, DEL and C1, which UTF-8
	// writes as C2 80 to C2 9F) mark binary data.
	size_t size = value.size();
	if (size > 0 && text[size - 1] == '\0')
		size--;
	size_t i = 0;
	while (i < size) {
		unsigned char c = text[i];
		if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
			return B_RAW_TYPE;
		if (c < 0x80) {
			i++;
			continue;
		}
		uint32_t code = 0;
		const size_t length = utf8_sequence(std::string_view(value.data(), size), i, &code);
		if (length == 0 || is_control(code))
			return B_RAW_TYPE;
		i += length;
	}
	return B_STRING_TYPE;
}

status_t AttributeStore::copy_all(int from_fd, int to_fd)
{
	AttributeStore from(from_fd, false);
	AttributeStore to(to_fd, false);
	std::vector<std::string> names;
	status_t status = from.list(&names);
	// A source file system without attributes has none to lose.
	if (status == B_UNSUPPORTED)
		return B_OK;
	for (const std::string& name : names) {
		std::string value;
		if (status == B_OK)
			status = from.read(name.c_str(), &value);
		// An attribute removed meanwhile is not there to copy.
		if (status == B_ENTRY_NOT_FOUND) {
			status = B_OK;
			continue;
		}
		if (status == B_OK)
			status = to.write(name.c_str(), value);
	}
	return status;
}

} // namespace wellkit
