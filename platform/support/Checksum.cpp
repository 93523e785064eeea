// CRC-32 eight bytes at a time ("slicing by 8"): table k gives the CRC of
// a byte followed by k zero bytes, so that eight lookups, one a byte, take
// the CRC past eight bytes at once; the bytes left over go one by one.
#include "Checksum.h"

namespace wellkit {

namespace {

struct Tables {
	uint32 table[8][256];

	Tables()
	{
		for (uint32 n = 0; n < 256; n++) {
			uint32 c = n;
			for (int k = 0; k < 8; k++)
				c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
			table[0][n] = c;
		}
		for (uint32 n = 0; n < 256; n++) {
			for (int k = 1; k < 8; k++)
				table[k][n] = table[0][table[k - 1][n] & 0xff] ^ (table[k - 1][n] >> 8);
		}
	}
};

// Four bytes as the CRC's bit order takes them, the first lowest.
uint32 little_endian(const uint8* bytes)
{
	return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 |
	       uint32(bytes[3]) << 24;
}

} // namespace

uint32 crc32_update(uint32 crc, const void* data, size_t size)
{
	static const Tables tables;
	const uint32(&t)[8][256] = tables.table;
	const uint8* bytes = static_cast<const uint8*>(data);
	for (; size >= 8; bytes += 8, size -= 8) {
		const uint32 low = little_endian(bytes) ^ crc;
		const uint32 high = little_endian(bytes + 4);
		crc = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^
		      t[4][low >> 24] ^ t[3][high & 0xff] ^ t[2][(high >> 8) & 0xff] ^
		      t[1][(high >> 16) & 0xff] ^ t[0][high >> 24];
	}
	for (; size > 0; bytes++, size--)
		crc = t[0][(crc ^ *bytes) & 0xff] ^ (crc >> 8);
	return crc;
}

} // namespace wellkit
