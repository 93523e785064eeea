// Fuzz target: arbitrary bytes as an input script, read line by line and
// played by the headless backend's player while no window is open or can
// come (each line it can carry out is then reported as such). The reading
// falls short exactly when a line, its carriage return before the line end
// left off, is longer than ScriptPlayer::kMaxLineLength or holds a NUL
// byte; whatever the bytes, playing them ends.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HeadlessDriver.h"
#include "ScriptPlayer.h"

namespace {

using wellkit::HeadlessDriver;
using wellkit::ScriptPlayer;

[[noreturn]] void give_up(const char* what)
{
	fprintf(stderr, "script lines fuzzer: %s\n", what);
	abort();
}

struct Setup {
	HeadlessDriver* driver = nullptr;
	int script_fd = -1;
	std::string script_path;
};

// The headless backend with its own player held back and, as no window
// will ever open, the program taken as ended; the script is an in-memory
// file reached through its /proc/self/fd path.
const Setup& setup()
{
	static const Setup made = [] {
		Setup s;
		setenv("WELLKIT_UI", "headless", 1);
		unsetenv("WELLKIT_INPUT");
		s.driver = HeadlessDriver::active();
		if (s.driver == nullptr)
			give_up("the backend is not the headless one");
		s.driver->set_player_enabled(false);
		s.driver->set_program_ended(true);
		s.script_fd = memfd_create("wellkit-fuzz-lines", MFD_CLOEXEC);
		if (s.script_fd < 0)
			give_up("cannot make an in-memory file");
		s.script_path = "/proc/self/fd/" + std::to_string(s.script_fd);
		return s;
	}();
	return made;
}

// Whether the reader takes every line of the script whole, worked out here
// on its own.
bool reads_whole(const char* data, size_t size)
{
	size_t at = 0;
	while (at < size) {
		const void* line_feed = std::memchr(data + at, '\n', size - at);
		const size_t line_end =
		    line_feed != nullptr ? size_t(static_cast<const char*>(line_feed) - data) : size;
		size_t length = line_end - at;
		const bool has_nul = std::memchr(data + at, '\0', length) != nullptr;
		if (length > 0 && data[line_end - 1] == '\r')
			length--;
		if (length > ScriptPlayer::kMaxLineLength || has_nul)
			return false;
		at = line_end + 1;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const Setup& s = setup();
	if (ftruncate(s.script_fd, 0) != 0 || pwrite(s.script_fd, data, size, 0) != ssize_t(size))
		give_up("cannot write the in-memory script");
	s.driver->forget_kept_answers();
	ScriptPlayer player(*s.driver);
	const bool whole = player.play_file(s.script_path.c_str());
	if (whole != reads_whole(reinterpret_cast<const char*>(data), size))
		give_up(whole ? "a script with a line too long or with a NUL byte read whole"
		              : "a script of sound lines fell short");
	return 0;
}
