// Chooses the Interface Kit's backend for this process. The headless
// backend is always built in; the FLTK and terminal ones define their
// factories when their folders are built, and the weak declarations below
// are null otherwise.
#include "UiDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace wellkit {

__attribute__((weak)) std::unique_ptr<UiDriver> make_fltk_driver();
__attribute__((weak)) std::unique_ptr<UiDriver> make_terminal_driver();

namespace {

bool is_set(const char* value)
{
	return value != NULL && value[0] != '\0';
}

// A user at a terminal, with no input script: the terminal backend serves
// best. Keys come from standard input; the form is drawn on standard output
// or, when that goes to a file, on standard error. Tests and scripts have
// no terminal, or name their input.
bool user_at_terminal()
{
	return make_terminal_driver != nullptr && getenv("WELLKIT_INPUT") == NULL &&
	       isatty(STDIN_FILENO) != 0 && (isatty(STDOUT_FILENO) != 0 || isatty(STDERR_FILENO) != 0);
}

} // namespace

std::unique_ptr<UiDriver> make_ui_driver()
{
	const char* ui = getenv("WELLKIT_UI");
	if (is_set(ui) && strcmp(ui, "terminal") == 0) {
		if (make_terminal_driver != nullptr)
			return make_terminal_driver();
		fputs("wellkit: the terminal backend is not built in; running headless\n", stderr);
		return make_headless_driver();
	}
	bool want_fltk = false;
	if (is_set(ui))
		want_fltk = strcmp(ui, "fltk") == 0;
	else
		want_fltk = is_set(getenv("DISPLAY"));
	if (want_fltk) {
		if (make_fltk_driver != nullptr) {
			if (std::unique_ptr<UiDriver> driver = make_fltk_driver())
				return driver;
			if (!is_set(ui) && user_at_terminal()) {
				fputs("wellkit: the on-screen backend could not start; showing windows on the "
				      "terminal\n",
				      stderr);
				return make_terminal_driver();
			}
			fputs("wellkit: the on-screen backend could not start; running headless\n", stderr);
		} else if (is_set(ui)) {
			fputs("wellkit: the on-screen backend is not built in; running headless\n", stderr);
		}
	} else if (is_set(ui) && strcmp(ui, "headless") != 0) {
		fprintf(stderr, "wellkit: unknown WELLKIT_UI \"%s\"; running headless\n", ui);
	}
	if (!is_set(ui) && user_at_terminal())
		return make_terminal_driver();
	return make_headless_driver();
}

} // namespace wellkit
