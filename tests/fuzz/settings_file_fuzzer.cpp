// Fuzz target: arbitrary bytes as the selection window's settings file,
// read from memory as a window opening reads the file. They give a
// position only when it is a finite point, and then exactly the point the
// file holds; the settings a closing window writes for that position read
// back as it.
#include <MemoryIO.h>
#include <Message.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "PK_window.h"

const char fuzz_target::kName[] = "settings file fuzzer";
using fuzz_target::give_up;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMemoryIO input(data, size);
	const BPoint unset(-7, -7);
	BPoint where = unset;
	if (!window_location_from(&input, &where)) {
		if (where != unset)
			give_up("a file without a position moved the window");
		return 0;
	}
	if (!std::isfinite(where.x) || !std::isfinite(where.y))
		give_up("the window opens at no position");
	BMessage held;
	BPoint point;
	if (held.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK ||
	    held.FindPoint(kWindowLocationField, &point) != B_OK || point != where)
		give_up("the position is not the one the file holds");

	// What save_position writes.
	BMessage saved(0);
	saved.AddPoint(kWindowLocationField, where);
	std::string flat(size_t(saved.FlattenedSize()), '\0');
	if (saved.Flatten(&flat[0], ssize_t(flat.size())) != B_OK)
		give_up("the settings do not flatten");
	BMemoryIO back(flat.data(), flat.size());
	BPoint again = unset;
	if (!window_location_from(&back, &again) || again != where)
		give_up("the saved position does not read back");
	return 0;
}
