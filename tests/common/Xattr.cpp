// Raw user.* extended attributes for test fixtures.
#include "Xattr.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace wellkit::test {

namespace {

const std::string kPrefix = "user.";

} // namespace

bool set_xattr(const std::string& path, const std::string& name, const std::string& bytes)
{
	return setxattr(path.c_str(), (kPrefix + name).c_str(), bytes.data(), bytes.size(), 0) == 0;
}

std::optional<std::string> get_xattr(const std::string& path, const std::string& name)
{
	std::string full = kPrefix + name;
	// The value may change size between the two calls; try again then.
	for (int attempt = 0; attempt < 8; ++attempt) {
		ssize_t size = getxattr(path.c_str(), full.c_str(), nullptr, 0);
		if (size < 0)
			return std::nullopt;
		std::string value(static_cast<size_t>(size), '\0');
		ssize_t got = getxattr(path.c_str(), full.c_str(), value.data(), value.size());
		if (got >= 0) {
			value.resize(static_cast<size_t>(got));
			return value;
		}
		if (errno != ERANGE)
			return std::nullopt;
	}
	return std::nullopt;
}

std::vector<std::string> list_xattrs(const std::string& path)
{
	std::vector<std::string> names;
	for (int attempt = 0; attempt < 8; ++attempt) {
		ssize_t size = listxattr(path.c_str(), nullptr, 0);
		if (size <= 0)
			return names;
		std::string buffer(static_cast<size_t>(size), '\0');
		ssize_t got = listxattr(path.c_str(), buffer.data(), buffer.size());
		if (got < 0 && errno == ERANGE)
			continue;
		if (got < 0)
			return names;
		buffer.resize(static_cast<size_t>(got));
		for (size_t start = 0; start < buffer.size();) {
			size_t end = buffer.find('\0', start);
			if (end == std::string::npos)
				end = buffer.size();
			std::string entry = buffer.substr(start, end - start);
			if (entry.compare(0, kPrefix.size(), kPrefix) == 0)
				names.push_back(entry.substr(kPrefix.size()));
			start = end + 1;
		}
		std::sort(names.begin(), names.end());
		return names;
	}
	return names;
}

Xattrs read_xattrs(const std::string& path)
{
	Xattrs found;
	for (const std::string& name : list_xattrs(path))
		found.emplace_back(name, get_xattr(path, name).value_or("<unreadable>"));
	return found;
}

bool remove_xattr(const std::string& path, const std::string& name)
{
	return removexattr(path.c_str(), (kPrefix + name).c_str()) == 0;
}

} // namespace wellkit::test
