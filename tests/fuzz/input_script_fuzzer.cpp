// Fuzz target: arbitrary bytes as the headless backend's input script,
// played inside this process. Each input gets a fresh selection window of
// the Copy add-on over two string attributes, shown as the add-on shows
// it; the script player plays the input against it line by line (from an
// in-memory file, as it reads WELLKIT_INPUT), then whatever is left open is
// closed: alerts take their first button, the window its close box.
// Whatever the script holds, the window ends, and the clipboard's store
// reads back whole with a record of the window's rows only.
//
// What an input costs is mostly the handing over between this thread and
// the window's, which take turns: the process keeps to one processor, so
// that neither wakes the other across processors, with batch scheduling,
// so that a thread woken while the other still holds the lock it waits
// for does not take the processor only to wait again; and the window's
// thread runs on the host thread the last window's ran on instead of a
// new one. Each input still gets a window, a looper and a thread id of
// its own.
#include <Application.h>
#include <BootVolume.h>
#include <File.h>
#include <List.h>
#include <Message.h>
#include <OS.h>
#include <String.h>
#include <UserInput.h>

#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ClipboardRecord.h"
#include "FuzzTarget.h"
#include "HeadlessDriver.h"
#include "PK_window.h"
#include "ScriptFuzzing.h"
#include "ScriptPlayer.h"
#include "ThreadRegistry.h"

const char fuzz_target::kName[] = "input script fuzzer";

namespace {

using fuzz_target::give_up;
using wellkit::HeadlessDriver;

// In memory when the system offers it (/dev/shm), so that the clipboard's
// synced commits cost no disk writes.
std::string boot_root;

void remove_boot_root()
{
	std::error_code ignored;
	std::filesystem::remove_all(boot_root, ignored);
}

// Keeps this thread, and the threads it starts from now on, to the
// processor it runs on now, with batch scheduling.
void keep_to_this_processor()
{
	const int processor = sched_getcpu();
	cpu_set_t one;
	CPU_ZERO(&one);
	CPU_SET(processor, &one);
	if (processor < 0 || sched_setaffinity(0, sizeof one, &one) != 0)
		give_up("cannot keep to one processor");
	const struct sched_param batch = {};
	if (sched_setscheduler(0, SCHED_BATCH, &batch) != 0)
		give_up("cannot take the batch scheduling");
}

struct Setup {
	HeadlessDriver* driver = nullptr;
	script_fuzzing::MemoryScript script;
	std::string store_path;
};

// One processor and kept host threads (see above), a boot volume of its
// own for the whole run (the clipboard's store and the window's settings),
// the headless backend made ready for the player, an application for the
// clipboard, and the window's trace kept off the fuzzer's output.
const Setup& setup()
{
	static const Setup* made = [] {
		keep_to_this_processor();
		wellkit::ThreadRegistry::instance().keep_host_threads();
		auto* s = new Setup;
		std::error_code error;
		const char* parent = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
		std::string pattern = std::string(parent) + "/wellkit-fuzz-script-XXXXXX";
		if (mkdtemp(&pattern[0]) == nullptr)
			give_up("cannot make the boot volume's folder");
		boot_root = pattern;
		atexit(remove_boot_root);
		setenv("WELLKIT_BOOT", (std::string(boot_root) + "/boot").c_str(), 1);
		if (freopen("/dev/null", "w", stdout) == nullptr)
			give_up("cannot quiet standard output");
		s->driver = &script_fuzzing::headless_driver();
		new BApplication("application/x-vnd.Korvendal-wellkit-fuzz");
		s->store_path =
		    wellkit::BootVolume::to_host("/boot/home/config/settings/wellkit/clipboard/system");
		return s;
	}();
	return *made;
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
	// No store yet reads as an empty one.
	BFile file(store_path.c_str(), B_READ_ONLY);
	off_t size = 0;
	std::string store;
	if (file.InitCheck() == B_OK && file.GetSize(&size) == B_OK) {
		store.resize(size_t(size));
		if (file.ReadAt(0, &store[0], store.size()) != ssize_t(store.size()))
			give_up("the clipboard's store cannot be read");
	}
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
	s.script.hold(data, size);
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
	(void)player.play_open(s.script.fd(), s.script.path());
	close_what_is_left(*s.driver);
	status_t exit_value;
	if (wait_for_thread(window_thread, &exit_value) != B_OK)
		give_up("the window's thread cannot be waited for");
	check_clipboard(s.store_path);
	return 0;
}
