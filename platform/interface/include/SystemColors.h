// The stand-in's 8-bit system colour map: the palette that one-byte-a-pixel
// pictures (the icons an executable carries) index into.
//
// Layout: indices 0 to 31 are a grey ramp from 0 to 248 in steps of 8;
// 32 to 247 are a six-level colour cube (levels 0, 51, 102, 152, 203, 255),
// index 32 + 36 * r + 6 * g + b for level numbers r, g, b in 0..5; 248 to
// 254 are seven half-intensity colours; 255 is the transparent entry
// (B_TRANSPARENT_MAGIC_CMAP8), white with alpha 0. Every other entry is
// opaque.
#ifndef _SYSTEM_COLORS_H
#define _SYSTEM_COLORS_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

struct color_map {
	int32 id;
	// The colour of each index.
	rgb_color color_list[256];
	// For each index, the index closest to its inverted colour; 255 maps
	// to itself.
	uint8 inversion_map[256];
	// For each 15-bit colour (red << 10 | green << 5 | blue, five bits a
	// component), the closest opaque index.
	uint8 index_map[32768];
};

// The map, built on first use and never changed or freed afterwards.
// Callable from any thread.
const color_map* system_colors();

#endif
