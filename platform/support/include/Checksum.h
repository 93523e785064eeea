// CRC-32 (the polynomial of zlib, PNG and Ethernet, reflected 0xEDB88320),
// for the PNG files the host writes and the records of the undo journal.
//
// Threads: any thread may call it; the table is built once.
#ifndef WELLKIT_CHECKSUM_H
#define WELLKIT_CHECKSUM_H

#include <SupportDefs.h>

#include <cstddef>

namespace wellkit {

// Continues crc over size bytes of data, without the customary inversions:
// a whole CRC-32 is crc32_update(0xffffffff, data, size) ^ 0xffffffff, so
// "123456789" gives 0xcbf43926.
uint32 crc32_update(uint32 crc, const void* data, size_t size);

} // namespace wellkit

#endif
