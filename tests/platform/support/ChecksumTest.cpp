// CRC-32 against its definition, bit by bit, at every length and alignment
// the eight-byte steps and the bytes left over can meet.
#include <Checksum.h>

#include <gtest/gtest.h>

#include <string>

namespace {

uint32 bitwise_crc32(const std::string& data)
{
	uint32 crc = 0xffffffffu;
	for (const char ch : data) {
		crc ^= uint8(ch);
		for (int k = 0; k < 8; k++)
			crc = (crc & 1) != 0 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
	}
	return crc ^ 0xffffffffu;
}

TEST(Checksum, MatchesTheBitwiseDefinitionAtEveryLengthAndAlignment)
{
	EXPECT_EQ(wellkit::crc32_update(0xffffffffu, "123456789", 9) ^ 0xffffffffu, 0xcbf43926u);
	std::string bytes;
	for (int i = 0; i < 100; i++)
		bytes.push_back(char(i * 37 + 11));
	for (size_t start = 0; start < 8; start++) {
		for (size_t size = 0; start + size <= bytes.size(); size++) {
			const std::string part = bytes.substr(start, size);
			ASSERT_EQ(wellkit::crc32_update(0xffffffffu, bytes.data() + start, size) ^ 0xffffffffu,
			          bitwise_crc32(part))
			    << "from " << start << ", " << size << " bytes";
		}
	}
	// Continued in two pieces, as a record's checksum could be.
	const uint32 first = wellkit::crc32_update(0xffffffffu, bytes.data(), 13);
	EXPECT_EQ(wellkit::crc32_update(first, bytes.data() + 13, 50) ^ 0xffffffffu,
	          bitwise_crc32(bytes.substr(0, 63)));
}

} // namespace
