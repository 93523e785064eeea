// Reading an add-on's icon resources and encoding them as PNG.
#include "AddOnIcons.h"

#include <Resources.h>

#include "IconPng.h"

namespace wellkit {

namespace {

// The two icons every add-on carries: type, id and side. Each is one byte
// a pixel.
const struct {
	type_code type;
	int32 id;
	int32 side;
} kIcons[] = {{B_LARGE_ICON_TYPE, 101, 32}, {B_MINI_ICON_TYPE, 101, 16}};

} // namespace

std::vector<AddOnIcon> addon_icons(const std::string& addon_path)
{
	std::vector<AddOnIcon> icons;
	BResources resources;
	if (resources.SetTo(addon_path.c_str()) != B_OK)
		return icons;
	for (const auto& icon : kIcons) {
		size_t size = 0;
		const void* pixels = resources.LoadResource(icon.type, icon.id, &size);
		if (pixels == nullptr || size != size_t(icon.side * icon.side))
			continue;
		icons.push_back({icon.side, icon_png(static_cast<const uint8*>(pixels), icon.side)});
	}
	return icons;
}

} // namespace wellkit
