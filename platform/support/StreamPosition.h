// The position arithmetic and reading shared by the memory streams
// (BMallocIO, BMemoryIO).
#ifndef WELLKIT_STREAM_POSITION_H
#define WELLKIT_STREAM_POSITION_H

#include <SupportDefs.h>

namespace wellkit {

// Moves *current as a seek by `position` from `seek_mode` (SEEK_SET,
// SEEK_CUR or SEEK_END, the end being `size`) says, and returns the new
// position; B_BAD_VALUE, with *current unchanged, for an unknown mode, a
// negative result or an overflow.
[[nodiscard]] off_t seek_in(off_t* current, off_t position, uint32 seek_mode, off_t size);

// Copies to `buffer` up to `size` of the `length` bytes at `data` from
// `position` on; returns the count (0 at or past the end, at most
// SSIZE_MAX), or B_BAD_VALUE for a negative position or a NULL buffer with
// a size.
[[nodiscard]] ssize_t read_memory(const char* data, size_t length, off_t position, void* buffer,
                                  size_t size);

} // namespace wellkit

#endif
