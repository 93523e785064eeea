// The memory streams' shared position arithmetic and reading.
#include "StreamPosition.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace wellkit {

off_t seek_in(off_t* current, off_t position, uint32 seek_mode, off_t size)
{
	off_t base;
	switch (seek_mode) {
		case SEEK_SET: base = 0; break;
		case SEEK_CUR: base = *current; break;
		case SEEK_END: base = size; break;
		default: return B_BAD_VALUE;
	}
	off_t target;
	if (__builtin_add_overflow(base, position, &target) || target < 0)
		return B_BAD_VALUE;
	*current = target;
	return target;
}

ssize_t read_memory(const char* data, size_t length, off_t position, void* buffer, size_t size)
{
	if (position < 0 || (buffer == NULL && size > 0))
		return B_BAD_VALUE;
	if (static_cast<uint64>(position) >= length)
		return 0;
	size_t available = length - static_cast<size_t>(position);
	size_t count = size < available ? size : available;
	if (count > static_cast<size_t>(SSIZE_MAX))
		count = SSIZE_MAX;
	std::memcpy(buffer, data + position, count);
	return static_cast<ssize_t>(count);
}

} // namespace wellkit
