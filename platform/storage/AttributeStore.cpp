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

// Attempts before a value that keeps changing size counts as busy.
const int kAttempts = 8;

// The first read of a value or a name list goes into a buffer of this size
// on the stack: most values and lists fit, and then one call reads them.
// Larger ones are sized with a probe first.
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
		const size_t prefix = AttributeStore::kNamespaceLength;
		if (end - start > prefix &&
		    std::memcmp(list + start, AttributeStore::kNamespace, prefix) == 0)
			names->emplace_back(list + start + prefix, end - start - prefix);
		start = end + 1;
	}
}

std::string proc_path(int fd)
{
	return "/proc/self/fd/" + std::to_string(fd);
}

// Reads what `call` gives whole into *bytes: a value, or the list of
// names. call(buffer, size) is one host read, which returns the count of
// bytes, or -1 with errno (ERANGE: the buffer is too small); with size 0
// it returns the count without reading. The first read goes into *bytes
// itself, up to its capacity, when what it holds (the last value read into
// it) is larger than the stack buffer, and into the stack buffer
// otherwise, so that filling it costs no more than the read; bytes that do
// not fit are sized with a probe and read again, as long as they keep
// changing size in between (B_BUSY after kAttempts). On a failure *bytes
// is empty.
template <typename Call> status_t read_whole(const Call& call, std::string* bytes)
{
	ssize_t got = 0;
	if (bytes->size() > kFirstReadSize) {
		bytes->resize(bytes->capacity());
		got = call(&(*bytes)[0], bytes->size());
		if (got >= 0) {
			bytes->resize(static_cast<size_t>(got));
			return B_OK;
		}
	} else {
		char first[kFirstReadSize];
		got = call(first, sizeof first);
		if (got >= 0) {
			bytes->assign(first, static_cast<size_t>(got));
			return B_OK;
		}
	}
	bytes->clear();
	if (errno != ERANGE)
		return status_from_last_errno();
	for (int attempt = 0; attempt < kAttempts; attempt++) {
		const ssize_t size = call(nullptr, 0);
		if (size <= 0)
			return size == 0 ? B_OK : status_from_last_errno();
		bytes->resize(static_cast<size_t>(size));
		got = call(&(*bytes)[0], bytes->size());
		if (got >= 0) {
			bytes->resize(static_cast<size_t>(got));
			return B_OK;
		}
		bytes->clear();
		if (errno != ERANGE)
			return status_from_last_errno();
	}
	return B_BUSY;
}

} // namespace

status_t AttributeStore::host_name(const char* name, std::string* host)
{
	HostName made;
	const status_t status = made.set(name);
	if (status == B_OK)
		host->assign(made.c_str());
	return status;
}

ssize_t AttributeStore::get_call(const char* host, void* buffer, size_t size) const
{
	return path_only_ ? getxattr(proc_path(fd_).c_str(), host, buffer, size)
	                  : fgetxattr(fd_, host, buffer, size);
}

ssize_t AttributeStore::list_call(char* buffer, size_t size) const
{
	return path_only_ ? listxattr(proc_path(fd_).c_str(), buffer, size)
	                  : flistxattr(fd_, buffer, size);
}

int AttributeStore::set_call(const char* host, const void* data, size_t size) const
{
	return path_only_ ? setxattr(proc_path(fd_).c_str(), host, data, size, 0)
	                  : fsetxattr(fd_, host, data, size, 0);
}

int AttributeStore::remove_call(const char* host) const
{
	return path_only_ ? removexattr(proc_path(fd_).c_str(), host) : fremovexattr(fd_, host);
}

status_t AttributeStore::list(std::vector<std::string>* names) const
{
	names->clear();
	std::string list;
	const status_t status =
	    read_whole([this](char* buffer, size_t size) { return list_call(buffer, size); }, &list);
	if (status == B_OK)
		split_names(list.data(), list.size(), names);
	return status;
}

status_t AttributeStore::read(const char* name, std::string* value) const
{
	HostName host;
	const status_t status = host.set(name);
	if (status != B_OK)
		return status;
	return read_whole(
	    [&](char* buffer, size_t size) { return get_call(host.c_str(), buffer, size); }, value);
}

status_t AttributeStore::write(const char* name, const std::string& value)
{
	return write(name, value.data(), value.size());
}

status_t AttributeStore::write(const char* name, const char* data, size_t size)
{
	HostName host;
	const status_t status = host.set(name);
	if (status != B_OK)
		return status;
	return write(host, data, size);
}

status_t AttributeStore::write(const HostName& host, const char* data, size_t size)
{
	return set_call(host.c_str(), data, size) == 0 ? B_OK : status_from_last_errno();
}

status_t AttributeStore::remove(const char* name)
{
	HostName host;
	const status_t status = host.set(name);
	if (status != B_OK)
		return status;
	return remove_call(host.c_str()) == 0 ? B_OK : status_from_last_errno();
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
