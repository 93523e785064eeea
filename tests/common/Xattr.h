// Extended-attribute fixtures: an attribute NAME of the platform is the
// extended attribute "user.NAME" of the host file. These helpers go to the
// file system directly, beside the code under test, and follow symbolic
// links as the plain system calls do.
#ifndef WELLKIT_TEST_XATTR_H
#define WELLKIT_TEST_XATTR_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wellkit::test {

// Sets user.<name> to exactly these bytes (no NUL is added). False on
// failure, with errno set.
[[nodiscard]] bool set_xattr(const std::string& path, const std::string& name,
                             const std::string& bytes);

// The bytes of user.<name>, or nothing when it is missing or unreadable.
std::optional<std::string> get_xattr(const std::string& path, const std::string& name);

// The names of the file's user.* attributes without the prefix, sorted.
// Empty when the file has none or cannot be listed.
std::vector<std::string> list_xattrs(const std::string& path);

// A file's user.* attributes as (name, bytes) pairs.
using Xattrs = std::vector<std::pair<std::string, std::string>>;

// Every user.* attribute of the file with its bytes, sorted by name; an
// attribute that cannot be read has the bytes "<unreadable>".
Xattrs read_xattrs(const std::string& path);

// Removes user.<name>. False on failure (missing included), errno set.
[[nodiscard]] bool remove_xattr(const std::string& path, const std::string& name);

} // namespace wellkit::test

#endif
