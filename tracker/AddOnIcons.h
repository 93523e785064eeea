// The icons an add-on carries in its resources, as PNG files for the
// desktop's icon theme.
//
// Threads: no state; callable from any thread.
#ifndef WELLKIT_ADD_ON_ICONS_H
#define WELLKIT_ADD_ON_ICONS_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace wellkit {

struct AddOnIcon {
	// The side in pixels: 32 for the large icon, 16 for the mini icon.
	int32 side;
	std::vector<uint8> png;
};

// The large and the mini icon of the add-on file at `addon_path`, large
// first, each when its resource is there with the size its side needs;
// none when the file has no resources.
std::vector<AddOnIcon> addon_icons(const std::string& addon_path);

} // namespace wellkit

#endif
