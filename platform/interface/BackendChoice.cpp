// Chooses the Interface Kit's backend for this process. The headless
// backend is always built in; the FLTK one defines make_fltk_driver when
// its folder is built, and the weak declaration below is null otherwise.
#include "UiDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wellkit {

__attribute__((weak)) std::unique_ptr<UiDriver> make_fltk_driver();

std::unique_ptr<UiDriver> make_ui_driver()
{
	const char* ui = getenv("WELLKIT_UI");
	const char* display = getenv("DISPLAY");
	bool want_fltk = false;
	if (ui != NULL && ui[0] != '\0')
		want_fltk = strcmp(ui, "fltk") == 0;
	else
		want_fltk = display != NULL && display[0] != '\0';
	if (want_fltk) {
		if (make_fltk_driver != nullptr) {
			if (std::unique_ptr<UiDriver> driver = make_fltk_driver())
				return driver;
			fputs("wellkit: the on-screen backend could not start; running headless\n", stderr);
		} else if (ui != NULL && ui[0] != '\0') {
			fputs("wellkit: the on-screen backend is not built in; running headless\n", stderr);
		}
	} else if (ui != NULL && ui[0] != '\0' && strcmp(ui, "headless") != 0) {
		fprintf(stderr, "wellkit: unknown WELLKIT_UI \"%s\"; running headless\n", ui);
	}
	return make_headless_driver();
}

} // namespace wellkit
