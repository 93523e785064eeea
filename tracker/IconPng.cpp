// PNG files made of 8-bit icons, written with stored (uncompressed)
// deflate blocks, so no compression library is needed.
#include "IconPng.h"

#include <Checksum.h>
#include <SystemColors.h>

namespace wellkit {
namespace {

void put32_be(std::vector<uint8>* out, uint32 value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out->push_back(uint8(value >> shift));
}

void put_chunk(std::vector<uint8>* png, const char type[4], const std::vector<uint8>& data)
{
	put32_be(png, uint32(data.size()));
	const size_t start = png->size();
	png->insert(png->end(), type, type + 4);
	png->insert(png->end(), data.begin(), data.end());
	const uint32 crc = crc32_update(0xffffffffu, png->data() + start, png->size() - start);
	put32_be(png, crc ^ 0xffffffffu);
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8> zlib_stored(const std::vector<uint8>& raw)
{
	std::vector<uint8> out = {0x78, 0x01};
	size_t at = 0;
	do {
		const size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
		const bool last = at + length == raw.size();
		out.push_back(last ? 1 : 0);
		out.push_back(uint8(length));
		out.push_back(uint8(length >> 8));
		out.push_back(uint8(~length));
		out.push_back(uint8(~length >> 8));
		out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + length));
		at += length;
	} while (at < raw.size());
	uint32 a = 1, b = 0;
	for (const uint8 byte : raw) {
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	put32_be(&out, (b << 16) | a);
	return out;
}

} // namespace

std::vector<uint8> icon_png(const uint8* pixels, int32 side)
{
	const color_map* map = system_colors();
	std::vector<uint8> raw;
	raw.reserve(size_t(side) * (size_t(side) * 4 + 1));
	for (int32 y = 0; y < side; y++) {
		raw.push_back(0); // filter: none
		for (int32 x = 0; x < side; x++) {
			const rgb_color& c = map->color_list[pixels[y * side + x]];
			raw.insert(raw.end(), {c.red, c.green, c.blue, c.alpha});
		}
	}
	std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8> header;
	put32_be(&header, uint32(side));
	put32_be(&header, uint32(side));
	header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
	put_chunk(&png, "IHDR", header);
	put_chunk(&png, "IDAT", zlib_stored(raw));
	put_chunk(&png, "IEND", {});
	return png;
}

} // namespace wellkit
