// Fuzz target: arbitrary bytes as the selection window's settings file. A
// window built over them opens at a finite position (the saved one when it
// is a usable point, else where it was made), and closing it writes a file
// that reads back as exactly that position.
#include <File.h>
#include <FindDirectory.h>
#include <List.h>
#include <Message.h>
#include <Path.h>
#include <String.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "PK_window.h"

namespace {

[[noreturn]] void give_up(const char* what)
{
	fprintf(stderr, "settings file fuzzer: %s\n", what);
	abort();
}

char boot_root[] = "/tmp/wellkit-fuzz-settings-XXXXXX";

void remove_boot_root()
{
	std::error_code ignored;
	std::filesystem::remove_all(boot_root, ignored);
}

// A boot volume of its own for the whole run, the headless backend, and the
// window's trace kept off the fuzzer's output.
const std::string& settings_path()
{
	static const std::string path = [] {
		if (mkdtemp(boot_root) == nullptr)
			give_up("cannot make the boot volume's folder");
		atexit(remove_boot_root);
		setenv("WELLKIT_BOOT", (std::string(boot_root) + "/boot").c_str(), 1);
		setenv("WELLKIT_UI", "headless", 1);
		unsetenv("WELLKIT_INPUT");
		if (freopen("/dev/null", "w", stdout) == nullptr)
			give_up("cannot quiet standard output");
		BPath folder;
		if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &folder, true, NULL) != B_OK)
			give_up("cannot make the settings folder");
		return std::string(folder.Path()) + "/" + kWindowSettingsName;
	}();
	return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& path = settings_path();
	BFile input(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (input.InitCheck() != B_OK || input.Write(data, size) != ssize_t(size))
		give_up("cannot write the settings file");
	input.Unset();

	BList names(1);
	BList values(1);
	BString name("fuzz");
	PK_window* window = new PK_window(&names, &values, &name);
	const BPoint where = window->Frame().LeftTop();
	if (!std::isfinite(where.x) || !std::isfinite(where.y))
		give_up("the window opened at no position");
	window->Lock();
	window->Quit();

	BFile saved_file(path.c_str(), B_READ_ONLY);
	BMessage saved;
	BPoint back;
	if (saved_file.InitCheck() != B_OK || saved.Unflatten(&saved_file) != B_OK ||
	    saved.FindPoint(kWindowLocationField, &back) != B_OK || back != where)
		give_up("the saved position does not read back");
	return 0;
}
