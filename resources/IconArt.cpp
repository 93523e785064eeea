// The icon: a document page whose tag is being lifted off towards a
// clipboard, which is what the add-ons do with a file's attributes. Edit
// the pictures below; the build turns them into pixels and fails with a
// clear message when a row has the wrong length or a character is not in
// the legend.
#include "IconArt.h"

#include <SystemColors.h>

#include <cstring>

namespace {

struct LegendEntry {
	char key;
	rgb_color color; // must be a colour of the system colour map
};

// '.' is the transparent index; every other colour is looked up exactly.
constexpr LegendEntry kLegend[] = {
    {'k', {0, 0, 0, 255}},       // outline
    {'w', {255, 255, 255, 255}}, // page
    {'g', {152, 152, 152, 255}}, // page fold
    {'t', {102, 102, 152, 255}}, // lines of text
    {'b', {152, 102, 51, 255}},  // clipboard board
    {'p', {255, 255, 203, 255}}, // paper on the clipboard
    {'l', {200, 200, 200, 255}}, // metal clip
    {'d', {96, 96, 96, 255}},    // clip shadow
    {'y', {255, 203, 51, 255}},  // tag
    {'Y', {203, 152, 0, 255}},   // tag shade
    {'r', {203, 0, 0, 255}},     // tag string
    {'a', {0, 102, 203, 255}},   // arrow
};

// clang-format off
constexpr const char* kLargeArt[32] = {
	"................................",
	"...................kkkkkkk......",
	"...................kldddlk......",
	"...............kkkkklllllkkkkk..",
	"...............kbbbkkkkkkkbbbk..",
	"..kkkkkkkk.....kbkkkkkkkkkkkbk..",
	".kyyyyyyyyk....kbkpppppppppkbk..",
	".kykyyyyyyk.a..kbkptttttttpkbk..",
	".kyyyyyyyykaaa.kbkpppppppppkbk..",
	".kYYYYYYYYk.a..kbkptttttttpkbk..",
	"..kkkkkkkk.....kbkpppppppppkbk..",
	"...r...........kbkptttttttpkbk..",
	"...r...........kbkpppppppppkbk..",
	".kkrkkkkkk.....kbkptttttttpkbk..",
	".kwrwwwwwkk....kbkpppppppppkbk..",
	".kwwwwwwwkgk...kbkptttttttpkbk..",
	".kwwwwwwwkkkk..kbkpppppppppkbk..",
	".kwwwwwwwwwwk..kbkpppppppppkbk..",
	".kwttttttttwk..kbkkkkkkkkkkkbk..",
	".kwwwwwwwwwwk..kbbbbbbbbbbbbbk..",
	".kwttttttttwk..kkkkkkkkkkkkkkk..",
	".kwwwwwwwwwwk...................",
	".kwttttttttwk...................",
	".kwwwwwwwwwwk...................",
	".kwttttttttwk...................",
	".kwwwwwwwwwwk...................",
	".kwttttttttwk...................",
	".kwwwwwwwwwwk...................",
	".kwwwwwwwwwwk...................",
	".kkkkkkkkkkkk...................",
	"................................",
	"................................",
};

constexpr const char* kMiniArt[16] = {
	"................",
	".........kkkk...",
	".......kkkllkkk.",
	".......kbkkkkbk.",
	".kkkk..kbppppbk.",
	"kyyyyk.kbptttbk.",
	"kykyykakbppppbk.",
	"kYYYYk.kbptttbk.",
	".kkkk..kbppppbk.",
	"..r....kbbbbbbk.",
	"kkrkkk.kkkkkkkk.",
	"kwwwwkk.........",
	"kwttttk.........",
	"kwwwwwk.........",
	"kwttttk.........",
	"kkkkkkk.........",
};
// clang-format on

// The index of exactly this colour, or -1 when the map lacks it.
int32 index_of(const rgb_color& color)
{
	const color_map* map = system_colors();
	for (int32 i = 0; i < 255; i++)
		if (map->color_list[i] == color)
			return i;
	return -1;
}

} // namespace

namespace wellkit {

status_t render_icon(int32 size, std::vector<uint8>* pixels, std::string* error)
{
	const char* const* art = nullptr;
	if (size == kLargeIconSize)
		art = kLargeArt;
	else if (size == kMiniIconSize)
		art = kMiniArt;
	else {
		*error = "no icon of size " + std::to_string(size);
		return B_BAD_VALUE;
	}

	pixels->assign(size_t(size) * size_t(size), B_TRANSPARENT_MAGIC_CMAP8);
	for (int32 y = 0; y < size; y++) {
		if (std::strlen(art[y]) != size_t(size)) {
			*error = "icon " + std::to_string(size) + ": row " + std::to_string(y) + " is not " +
			         std::to_string(size) + " characters long";
			return B_BAD_VALUE;
		}
		for (int32 x = 0; x < size; x++) {
			const char key = art[y][x];
			if (key == '.')
				continue;
			int32 index = -1;
			for (const LegendEntry& entry : kLegend)
				if (entry.key == key)
					index = index_of(entry.color);
			if (index < 0) {
				*error = "icon " + std::to_string(size) + ": row " + std::to_string(y) +
				         ", column " + std::to_string(x) + ": '" + std::string(1, key) +
				         "' is not in the legend, or its colour is not in the colour map";
				return B_BAD_VALUE;
			}
			(*pixels)[size_t(y) * size_t(size) + size_t(x)] = uint8(index);
		}
	}
	return B_OK;
}

} // namespace wellkit
