// An icon of the platform (one byte a pixel, indices into the system
// colour map, B_TRANSPARENT_MAGIC_CMAP8 for transparent) as a PNG file.
#ifndef WELLKIT_ICON_PNG_H
#define WELLKIT_ICON_PNG_H

#include <SupportDefs.h>

#include <vector>

namespace wellkit {

// The bytes of an 8-bit RGBA PNG file of the side x side icon at pixels.
std::vector<uint8> icon_png(const uint8* pixels, int32 side);

} // namespace wellkit

#endif
