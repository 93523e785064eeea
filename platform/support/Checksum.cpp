// CRC-32 by a byte-wise table.
#include "Checksum.h"

namespace wellkit {

uint32 crc32_update(uint32 crc, const void* data, size_t size)
{
	static uint32 table[256];
	static const bool ready = [] {
		for (uint32 n = 0; n < 256; n++) {
			uint32 c = n;
			for (int k = 0; k < 8; k++)
				c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
			table[n] = c;
		}
		return true;
	}();
	(void)ready;
	const uint8* bytes = static_cast<const uint8*>(data);
	for (size_t i = 0; i < size; i++)
		crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
	return crc;
}

} // namespace wellkit
