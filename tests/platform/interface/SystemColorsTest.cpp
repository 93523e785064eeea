// The 8-bit system colour map that icons index into.
#include <SystemColors.h>

#include <gtest/gtest.h>

#include <set>

namespace {

int distance(const rgb_color& a, const rgb_color& b)
{
	const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
	return dr * dr + dg * dg + db * db;
}

int quantised(const rgb_color& c)
{
	return (c.red >> 3) << 10 | (c.green >> 3) << 5 | (c.blue >> 3);
}

TEST(SystemColorsTest, LayoutOfTheMap)
{
	const color_map* map = system_colors();
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(map, system_colors());
	for (int i = 0; i < 32; i++) {
		const uint8 grey = uint8(i * 8);
		EXPECT_EQ(map->color_list[i], (rgb_color{grey, grey, grey, 255})) << i;
	}
	EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8], (rgb_color{255, 255, 255, 0}));
	const uint8 levels[] = {0, 51, 102, 152, 203, 255};
	std::set<int> cube;
	for (int i = 32; i < 248; i++) {
		const rgb_color& c = map->color_list[i];
		EXPECT_EQ(c.alpha, 255) << i;
		const int r = (i - 32) / 36, g = (i - 32) / 6 % 6, b = (i - 32) % 6;
		EXPECT_EQ(c, (rgb_color{levels[r], levels[g], levels[b], 255})) << i;
		cube.insert(c.red << 16 | c.green << 8 | c.blue);
	}
	EXPECT_EQ(cube.size(), 216u);
	for (int i = 248; i < 255; i++)
		EXPECT_EQ(map->color_list[i].alpha, 255) << i;
}

TEST(SystemColorsTest, LookupTablesPickTheClosestOpaqueColour)
{
	const color_map* map = system_colors();
	EXPECT_EQ(map->inversion_map[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(map->color_list[map->inversion_map[0]], (rgb_color{255, 255, 255, 255}));
	for (int i = 0; i < 255; i++) {
		const rgb_color& c = map->color_list[i];
		const uint8 index = map->index_map[quantised(c)];
		ASSERT_NE(index, B_TRANSPARENT_MAGIC_CMAP8) << i;
		// Five bits a component lose at most 7 of each (a distance of
		// 3 * 7 * 7); the pick is at most that far from the quantised
		// colour, so at most twice as far from the colour itself.
		EXPECT_LE(distance(map->color_list[index], c), 4 * 3 * 7 * 7) << i;
		EXPECT_NE(map->inversion_map[i], B_TRANSPARENT_MAGIC_CMAP8) << i;
	}
}

} // namespace
