// Fuzz target: arbitrary bytes as the headless backend's input script,
// played inside this process. Each input gets a fresh selection window of
// the Copy add-on over two string attributes, shown as the add-on shows
// it; the script player plays the input against it line by line (from an
// in-memory file, as it reads WELLKIT_INPUT), then whatever is left open is
// closed: alerts take their first button, the window its close box.
// Whatever the script holds, the window ends, and the clipboard's store
// reads back whole with a record of the window's rows only.
#include <Application.h>
#include <BootVolume.h>
#include <List.h>
#include <Message.h>
#include <OS.h>
#include <String.h>
#include <UserInput.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ClipboardRecord.h"
#include "HeadlessDriver.h"
#include "PK_window.h"
#include "ScriptPlayer.h"

namespace {

using wellkit::HeadlessDriver;

[[noreturn]] void give_up(const char* what)
{
	fprintf(stderr, "input script fuzzer: %s\n", what);
	abort();
}

// In memory when the system offers it (/dev/shm), so that the clipboard's
// synced commits cost no disk writes.
std::string boot_root;

void remove_boot_root()
{
	std::error_code ignored;
	std::filesystem::remove_all(boot_root, ignored);
}

struct Setup {
	HeadlessDriver* driver = nullptr;
	int script_fd = -1;
	std::string script_path;
	std::string store_path;
};

// A boot volume of its own for the whole run (the clipboard's store and the
// window's settings), the headless backend with its own player held back,
// an application for the clipboard, and the window's trace kept off the
// fuzzer's output.
const Setup& setup()
{
	static const Setup made = [] {
		Setup s;
		std::error_code error;
		const char* parent = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
		std::string pattern = std::string(parent) + "/wellkit-fuzz-script-XXXXXX";
		if (mkdtemp(&pattern[0]) == nullptr)
			give_up("cannot make the boot volume's folder");
		boot_root = pattern;
		atexit(remove_boot_root);
		setenv("WELLKIT_BOOT", (std::string(boot_root) + "/boot").c_str(), 1);
		setenv("WELLKIT_UI", "headless", 1);
		unsetenv("WELLKIT_INPUT");
		if (freopen("/dev/null", "w", stdout) == nullptr)
			give_up("cannot quiet standard output");
		s.driver = HeadlessDriver::active();
		if (s.driver == nullptr)
			give_up("the backend is not the headless one");
		s.driver->set_player_enabled(false);
		new BApplication("application/x-vnd.Korvendal-wellkit-fuzz");
		s.script_fd = memfd_create("wellkit-fuzz-script", MFD_CLOEXEC);
		if (s.script_fd < 0)
			give_up("cannot make an in-memory file");
		s.script_path = "/proc/self/fd/" + std::to_string(s.script_fd);
		s.store_path =
		    wellkit::BootVolume::to_host("/boot/home/config/settings/wellkit/clipboard/system");
		return s;
	}();
	return made;
}

// The Copy add-on's window, which says when it goes that the program has
// ended, so that nothing waits for a window any more.
class FuzzedWindow : public PK_window {
public:
	FuzzedWindow(BList* name_list, BList* value_list, BString* file_name, HeadlessDriver& driver)
	    : PK_window(name_list, value_list, file_name), driver_(driver)
	{
	}
	~FuzzedWindow() override { driver_.set_program_ended(true); }

private:
	HeadlessDriver& driver_;
};

// Closes what the script left open: the oldest alert takes its first
// button, else the window gets a click on its close box, until the program
// has ended.
void close_what_is_left(HeadlessDriver& driver)
{
	for (;;) {
		std::string block;
		const HeadlessDriver::Front front = driver.post_to_front(
		    [](BWindow* window) { (void)wellkit::user_close(window); }, &block);
		if (front == HeadlessDriver::Front::kNone)
			return;
		if (front == HeadlessDriver::Front::kAlert && driver.answer(0) != B_OK)
			give_up("an open alert cannot be answered");
		driver.wait_idle();
	}
}

void check_clipboard(const std::string& store_path)
{
	std::ifstream in(store_path, std::ios::binary);
	const std::string store{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	BMessage record;
	if (!store.empty() && record.Unflatten(store.data(), store.size()) != B_OK)
		give_up("the clipboard's store is damaged");
	const char* name = nullptr;
	for (int32 i = 0; record.FindString(kClipboardNameField, i, &name) == B_OK; i++) {
		if (std::string(name) != "Author" && std::string(name) != "Title")
			give_up("the clipboard holds a pair of no row of the window");
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const Setup& s = setup();
	if (ftruncate(s.script_fd, 0) != 0 || pwrite(s.script_fd, data, size, 0) != ssize_t(size))
		give_up("cannot write the in-memory script");
	s.driver->forget_kept_answers();
	s.driver->set_program_ended(false);

	BList names(2);
	BList values(2);
	BString author_name("Author"), author("Ann"), title_name("Title"), title("Notes");
	names.AddItem(&author_name);
	values.AddItem(&author);
	names.AddItem(&title_name);
	values.AddItem(&title);
	BString file_name("subject");
	PK_window* window = new FuzzedWindow(&names, &values, &file_name, *s.driver);
	window->Lock();
	window->Show();
	const thread_id window_thread = window->Thread();
	window->Unlock();

	wellkit::ScriptPlayer player(*s.driver);
	(void)player.play_file(s.script_path.c_str());
	close_what_is_left(*s.driver);
	status_t exit_value;
	if (wait_for_thread(window_thread, &exit_value) != B_OK)
		give_up("the window's thread cannot be waited for");
	check_clipboard(s.store_path);
	return 0;
}
