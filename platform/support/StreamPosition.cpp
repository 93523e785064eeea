#include "StreamPosition.h"

#include <cstdio>

namespace wellkit {

off_t seek_target(off_t position, uint32 seek_mode, off_t current, off_t size)
{
	off_t base;
	switch (seek_mode) {
		case SEEK_SET: base = 0; break;
		case SEEK_CUR: base = current; break;
		case SEEK_END: base = size; break;
		default: return B_BAD_VALUE;
	}
	off_t target;
	if (__builtin_add_overflow(base, position, &target) || target < 0)
		return B_BAD_VALUE;
	return target;
}

} // namespace wellkit
