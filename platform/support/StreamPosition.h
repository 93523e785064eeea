// The seek arithmetic shared by the memory streams.
#ifndef WELLKIT_STREAM_POSITION_H
#define WELLKIT_STREAM_POSITION_H

#include <SupportDefs.h>

namespace wellkit {

// The position a seek lands on, from the current position and the stream's
// size; B_BAD_VALUE for an unknown mode, a negative result or an overflow.
[[nodiscard]] off_t seek_target(off_t position, uint32 seek_mode, off_t current, off_t size);

} // namespace wellkit

#endif
