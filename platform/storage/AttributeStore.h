// Where attributes become extended attributes: the attribute NAME of a node
// is the extended attribute "user.NAME" of the host file. Values are read
// and written whole, as the host keeps them. Internal to the stand-in; the
// functions keep no state, so any thread may call them on its own
// descriptor.
#ifndef WELLKIT_ATTRIBUTE_STORE_H
#define WELLKIT_ATTRIBUTE_STORE_H

#include <SupportDefs.h>

#include <cstring>
#include <string>
#include <vector>

namespace wellkit {

class AttributeStore {
public:
	// fd: a descriptor of the node. path_only: it was opened with O_PATH,
	// so calls go through "/proc/self/fd/N" and get the kernel's permission
	// verdict there.
	AttributeStore(int fd, bool path_only) : fd_(fd), path_only_(path_only) {}

	int descriptor() const { return fd_; }

	// The namespace every attribute name is put in, and the host's limit on
	// a whole extended attribute name (the namespace and the name).
	static constexpr char kNamespace[] = "user.";
	static constexpr size_t kNamespaceLength = sizeof kNamespace - 1;
	static constexpr size_t kHostNameMax = 255;

	// An attribute's host name, made and checked once for the calls that
	// use it, in a buffer of the host's longest name.
	class HostName {
	public:
		// host_name's verdict on name; the host name is made when it is
		// B_OK. Inline, since every attribute write makes one.
		[[nodiscard]] status_t set(const char* name)
		{
			if (name == nullptr || name[0] == '\0')
				return B_BAD_VALUE;
			const size_t length = strnlen(name, kHostNameMax - kNamespaceLength + 1);
			if (length > kHostNameMax - kNamespaceLength)
				return B_NAME_TOO_LONG;
			std::memcpy(text_, kNamespace, kNamespaceLength);
			std::memcpy(text_ + kNamespaceLength, name, length + 1);
			name_length_ = length;
			return B_OK;
		}
		const char* c_str() const { return text_; }
		// The attribute name, without the prefix, and its length.
		const char* name() const { return text_ + kNamespaceLength; }
		size_t name_length() const { return name_length_; }

	private:
		char text_[kHostNameMax + 1];
		size_t name_length_ = 0;
	};

	// The host name for an attribute name; B_NAME_TOO_LONG when the host
	// cannot hold it, B_BAD_VALUE for an empty or NULL name.
	[[nodiscard]] static status_t host_name(const char* name, std::string* host);

	// The names of the node's attributes (without the prefix), in the
	// host's order.
	[[nodiscard]] status_t list(std::vector<std::string>* names) const;
	// The whole value; re-reads when the value changes size underway. A
	// value up to 4 KiB is read in one call, and so is one that fits the
	// storage of a larger value *value holds, so that a caller that reads
	// large values one after the other into one string reads each once. On
	// a failure *value is empty.
	[[nodiscard]] status_t read(const char* name, std::string* value) const;
	// Replaces the value with exactly these bytes, creating the attribute.
	[[nodiscard]] status_t write(const char* name, const std::string& value);
	[[nodiscard]] status_t write(const char* name, const char* data, size_t size);
	[[nodiscard]] status_t write(const HostName& host, const char* data, size_t size);
	[[nodiscard]] status_t remove(const char* name);

	// The type the bytes read as, by the rule stated in Node.h.
	static type_code type_of(const std::string& value);

	// Copies every user attribute of one descriptor to another.
	[[nodiscard]] static status_t copy_all(int from_fd, int to_fd);

private:
	// The host's calls, each made on the descriptor, or by its path in
	// /proc for a path-only one; each returns what the call returns, with
	// errno set on a failure.
	ssize_t get_call(const char* host, void* buffer, size_t size) const;
	ssize_t list_call(char* buffer, size_t size) const;
	int set_call(const char* host, const void* data, size_t size) const;
	int remove_call(const char* host) const;

	int fd_;
	bool path_only_;
};

} // namespace wellkit

#endif
