// Chooses the Interface Kit's backend for this process. The headless
// backend is always built in, and the terminal one defines its factory
// when its folder is built (the weak declaration below is null otherwise).
// The FLTK backend is a module of its own, libwellkit-fltk.so beside this
// library, loaded only once it is chosen.
#include "UiDriver.h"

#include <SystemCalls.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace wellkit {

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

using FltkEntry = UiDriver* (*)();

// Loads the FLTK module from the folder this library was loaded from. Null,
// with *missing true, when no module was built; null, with a line on
// standard error, when it is there but cannot be loaded.
FltkEntry load_fltk_module(bool* missing)
{
	*missing = false;
	std::string path = "libwellkit-fltk.so";
	std::string folder;
	if (wellkit::platform_library_folder(&folder) == B_OK)
		path = (folder == "/" ? folder : folder + "/") + path;
	if (access(path.c_str(), F_OK) != 0) {
		*missing = true;
		return nullptr;
	}
	// Never unloaded: the module's UI thread and exit handler live as long
	// as the process.
	void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
	void* entry = module != nullptr ? dlsym(module, "wellkit_make_fltk_driver") : nullptr;
	if (entry == nullptr) {
		const char* why = dlerror();
		fprintf(stderr, "wellkit: the on-screen backend cannot be loaded: %s\n",
		        why != nullptr ? why : "no entry");
		return nullptr;
	}
	return reinterpret_cast<FltkEntry>(entry);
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
		bool missing = false;
		if (FltkEntry make_fltk_driver = load_fltk_module(&missing)) {
			if (std::unique_ptr<UiDriver> driver{make_fltk_driver()})
				return driver;
			if (!is_set(ui) && user_at_terminal()) {
				fputs("wellkit: the on-screen backend could not start; showing windows on the "
				      "terminal\n",
				      stderr);
				return make_terminal_driver();
			}
			fputs("wellkit: the on-screen backend could not start; running headless\n", stderr);
		} else if (missing && is_set(ui)) {
			fputs("wellkit: the on-screen backend is not built in; running headless\n", stderr);
		}
	} else if (is_set(ui) && strcmp(ui, "headless") != 0) {
		fprintf(stderr,
		        "wellkit: unknown WELLKIT_UI \"%s\" (the valid ones are fltk, terminal and "
		        "headless); running headless\n",
		        ui);
	}
	if (!is_set(ui) && user_at_terminal())
		return make_terminal_driver();
	return make_headless_driver();
}

} // namespace wellkit
