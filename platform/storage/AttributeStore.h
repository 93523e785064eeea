// Where attributes become extended attributes: the attribute NAME of a node
// is the extended attribute "user.NAME" of the host file. Values are read
// and written whole, as the host keeps them. Internal to the stand-in; the
// functions keep no state, so any thread may call them on its own
// descriptor.
#ifndef WELLKIT_ATTRIBUTE_STORE_H
#define WELLKIT_ATTRIBUTE_STORE_H

#include <SupportDefs.h>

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

	// The host name for an attribute name; B_NAME_TOO_LONG when the host
	// cannot hold it, B_BAD_VALUE for an empty or NULL name.
	[[nodiscard]] static status_t host_name(const char* name, std::string* host);
	// host_name's verdict on the name, without making the host name.
	[[nodiscard]] static status_t check_name(const char* name);

	// The names of the node's attributes (without the prefix), in the
	// host's order.
	[[nodiscard]] status_t list(std::vector<std::string>* names) const;
	// The whole value; re-reads when the value changes size underway.
	[[nodiscard]] status_t read(const char* name, std::string* value) const;
	// The value's size without reading it.
	[[nodiscard]] status_t size(const char* name, size_t* size) const;
	// Replaces the value with exactly these bytes, creating the attribute.
	[[nodiscard]] status_t write(const char* name, const std::string& value);
	[[nodiscard]] status_t write(const char* name, const char* data, size_t size);
	[[nodiscard]] status_t remove(const char* name);

	// The type the bytes read as, by the rule stated in Node.h.
	static type_code type_of(const std::string& value);

	// Copies every user attribute of one descriptor to another.
	[[nodiscard]] static status_t copy_all(int from_fd, int to_fd);

private:
	std::string proc_path() const;

	int fd_;
	bool path_only_;
};

} // namespace wellkit

#endif
