// The icon pair every deliverable carries, drawn as text: one character a
// pixel, each character standing for a colour of the 8-bit system colour
// map (the legend is in IconArt.cpp, beside the pictures).
#ifndef WELLKIT_ICON_ART_H
#define WELLKIT_ICON_ART_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace wellkit {

// Side lengths of the large and the mini icon.
inline constexpr int32 kLargeIconSize = 32;
inline constexpr int32 kMiniIconSize = 16;

// The picture of side `size` (kLargeIconSize or kMiniIconSize) as colour-map
// indices, row by row, one byte a pixel, 255 for transparent. B_BAD_VALUE,
// with a message naming the row and column in `error`, when the art holds
// a row of the wrong length or a character the legend does not know, or
// for any other size.
[[nodiscard]] status_t render_icon(int32 size, std::vector<uint8>* pixels, std::string* error);

} // namespace wellkit

#endif
