// The record of the platform's layout this add-on was compiled with
// (PlatformLayout.h), as an ELF note: the section's ".note" name makes it a
// note section, which the linker puts in a PT_NOTE segment. The host and
// the platform library read it before anything of the add-on runs.
#include <PlatformLayout.h>

extern "C" __attribute__((section(".note.wellkit.layout"), used, aligned(4), visibility("hidden")))
const wellkit::PlatformLayoutNote wellkit_platform_layout_note = wellkit::kPlatformLayoutNote;
