// Colours: rgb_color, and the platform's 8-bit colour-map index type.
#ifndef _GRAPHICS_DEFS_H
#define _GRAPHICS_DEFS_H

#include <SupportDefs.h>

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	constexpr bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

// Index 255 of the 8-bit colour map is transparent.
enum { B_TRANSPARENT_MAGIC_CMAP8 = 0xff };

#endif
