// Whether two short byte ranges are the same, compared inline.
#ifndef WELLKIT_SAME_BYTES_H
#define WELLKIT_SAME_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wellkit {

// Whether the size bytes at a and at b are the same: a memcmp for short
// names (a message's field names, the tally's attribute names) without a
// call, so that the callers' common ways need no frame. Eight bytes at a
// time, the last eight overlapping the ones before; four and four,
// overlapping, for fewer; one by one for fewer still. No load reaches
// past either range.
__attribute__((always_inline)) inline bool same_bytes(const char* a, const char* b, size_t size)
{
	if (size >= 8) {
		uint64_t a_word, b_word;
		const size_t last = size - 8;
		for (size_t at = 0; at < last; at += 8) {
			std::memcpy(&a_word, a + at, 8);
			std::memcpy(&b_word, b + at, 8);
			if (a_word != b_word)
				return false;
		}
		std::memcpy(&a_word, a + last, 8);
		std::memcpy(&b_word, b + last, 8);
		return a_word == b_word;
	}
	if (size >= 4) {
		uint32_t a_head, b_head, a_tail, b_tail;
		std::memcpy(&a_head, a, 4);
		std::memcpy(&b_head, b, 4);
		std::memcpy(&a_tail, a + size - 4, 4);
		std::memcpy(&b_tail, b + size - 4, 4);
		return ((a_head ^ b_head) | (a_tail ^ b_tail)) == 0;
	}
	for (size_t i = 0; i < size; i++) {
		if (a[i] != b[i])
			return false;
	}
	return true;
}

} // namespace wellkit

#endif
