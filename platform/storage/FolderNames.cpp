// Folder listings read with getdents64 in large batches: a folder of ten
// thousand entries takes a handful of system calls.
#include "FolderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

namespace wellkit {

namespace {

size_t hash_of(std::string_view name)
{
	return std::hash<std::string_view>()(name);
}

bool is_dot_entry(const char* name)
{
	return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

void FolderNames::clear()
{
	names_.clear();
	slots_.clear();
	count_ = 0;
}

// The listing is built in place, so a failure at any point has to end in clear(), or a half-read
// one would stay visible.
bool FolderNames::read(int folder_fd, size_t limit)
{
	clear();
	// A descriptor of its own, so that its reading position is not shared
	// and a path-only descriptor can be listed.
	const int fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	const size_t kBufferSize = 64 * 1024;
	std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
	bool ok = buffer != nullptr;
	// Growing the string or the table can throw; catching it here lets the descriptor still be
	// closed below.
	try {
		while (ok && count_ < limit) {
			const ssize_t got = getdents64(fd, buffer.get(), kBufferSize);
			if (got < 0) {
				ok = false;
				break;
			}
			if (got == 0)
				break;
			for (ssize_t at = 0; at < got && count_ < limit;) {
				const dirent64* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
				// Records vary in length, so the step to the next one is the record's own
				// d_reclen. It is taken before the dot test, or the continue would meet the same
				// record again.
				at += entry->d_reclen;
				if (is_dot_entry(entry->d_name))
					continue;
				names_.append(entry->d_name, std::strlen(entry->d_name) + 1);
				count_++;
			}
		}
		// A slot keeps an offset plus one in 32 bits, so a longer text could not be addressed.
		ok = ok && names_.size() < UINT32_MAX;
		if (ok)
			build_table();
	} catch (const std::bad_alloc&) {
		ok = false;
	}
	close(fd);
	if (!ok)
		clear();
	return ok;
}

void FolderNames::build_table()
{
	// Nine names need 18 slots, so the size goes from 16 to 32. At most half the slots are filled,
	// so a probe always reaches an empty one and ends.
	size_t size = 16;
	while (size < 2 * count_)
		size *= 2;
	slots_.assign(size, 0);
	const size_t mask = size - 1;
	for (size_t offset = 0; offset < names_.size();) {
		const std::string_view name(names_.data() + offset);
		size_t slot = hash_of(name) & mask;
		while (slots_[slot] != 0)
			slot = (slot + 1) & mask;
		slots_[slot] = static_cast<uint32_t>(offset + 1);
		offset += name.size() + 1;
	}
}

bool FolderNames::contains(const char* name) const
{
	// Without a table, size() - 1 would wrap to a mask that indexes outside it.
	if (slots_.empty())
		return false;
	const std::string_view wanted(name);
	const size_t mask = slots_.size() - 1;
	for (size_t slot = hash_of(wanted) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
		if (std::string_view(names_.data() + slots_[slot] - 1) == wanted)
			return true;
	}
	return false;
}

} // namespace wellkit
