// Builds the 8-bit system colour map once.
#include "SystemColors.h"

namespace {

constexpr uint8 kCubeLevels[6] = {0, 51, 102, 152, 203, 255};

// Indices 248 to 254: colours the grey ramp and the cube do not hold.
constexpr rgb_color kExtraColors[7] = {
    {255, 128, 0, 255}, {128, 0, 0, 255},   {0, 128, 0, 255},   {0, 0, 128, 255},
    {128, 128, 0, 255}, {0, 128, 128, 255}, {128, 0, 128, 255},
};

int32 distance(const rgb_color& a, const rgb_color& b)
{
	const int32 dr = int32(a.red) - b.red;
	const int32 dg = int32(a.green) - b.green;
	const int32 db = int32(a.blue) - b.blue;
	return dr * dr + dg * dg + db * db;
}

// The closest opaque index; the lowest index wins a tie.
uint8 closest_index(const color_map& map, const rgb_color& color)
{
	int32 best = 0;
	int32 best_distance = distance(map.color_list[0], color);
	for (int32 i = 1; i < 255 && best_distance != 0; i++) {
		const int32 d = distance(map.color_list[i], color);
		if (d < best_distance) {
			best = i;
			best_distance = d;
		}
	}
	return uint8(best);
}

uint8 expand5(int32 value)
{
	return uint8((value << 3) | (value >> 2));
}

color_map* build_map()
{
	color_map* map = new color_map();
	map->id = 0;
	for (int32 i = 0; i < 32; i++) {
		const uint8 grey = uint8(i * 8);
		map->color_list[i] = {grey, grey, grey, 255};
	}
	for (int32 r = 0; r < 6; r++)
		for (int32 g = 0; g < 6; g++)
			for (int32 b = 0; b < 6; b++)
				map->color_list[32 + 36 * r + 6 * g + b] = {kCubeLevels[r], kCubeLevels[g],
				                                            kCubeLevels[b], 255};
	for (int32 i = 0; i < 7; i++)
		map->color_list[248 + i] = kExtraColors[i];
	map->color_list[B_TRANSPARENT_MAGIC_CMAP8] = {255, 255, 255, 0};

	for (int32 i = 0; i < 255; i++) {
		const rgb_color& c = map->color_list[i];
		const rgb_color inverted = {uint8(255 - c.red), uint8(255 - c.green), uint8(255 - c.blue),
		                            255};
		map->inversion_map[i] = closest_index(*map, inverted);
	}
	map->inversion_map[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_MAGIC_CMAP8;

	for (int32 rgb = 0; rgb < 32768; rgb++) {
		const rgb_color c = {expand5((rgb >> 10) & 31), expand5((rgb >> 5) & 31), expand5(rgb & 31),
		                     255};
		map->index_map[rgb] = closest_index(*map, c);
	}
	return map;
}

} // namespace

const color_map* system_colors()
{
	// Built once, thread-safe by the rules of static initialisation, and
	// kept for the life of the process.
	static const color_map* const map = build_map();
	return map;
}
