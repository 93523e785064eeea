// Fuzz target: arbitrary bytes as an input script, read line by line and
// played by the headless backend's player while no window is open or can
// come (each line it can carry out is then reported as such). The reading
// falls short exactly when a line, its carriage return before the line end
// left off, is longer than ScriptPlayer::kMaxLineLength or holds a NUL
// byte; whatever the bytes, playing them ends.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzTarget.h"
#include "HeadlessDriver.h"
#include "ScriptFuzzing.h"
#include "ScriptPlayer.h"

const char fuzz_target::kName[] = "script lines fuzzer";

namespace {

using wellkit::HeadlessDriver;
using wellkit::ScriptPlayer;

struct Setup {
	HeadlessDriver* driver = nullptr;
	script_fuzzing::MemoryScript script;
};

// The headless backend made ready for the player and, as no window will
// ever open, the program taken as ended.
const Setup& setup()
{
	static const Setup* made = [] {
		auto* s = new Setup;
		s->driver = &script_fuzzing::headless_driver();
		s->driver->set_program_ended(true);
		return s;
	}();
	return *made;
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
	s.script.hold(data, size);
	s.driver->forget_kept_answers();
	ScriptPlayer player(*s.driver);
	const bool whole = player.play_open(s.script.fd(), s.script.path());
	if (whole != reads_whole(reinterpret_cast<const char*>(data), size))
		fuzz_target::give_up(whole ? "a script with a line too long or with a NUL byte read whole"
		                           : "a script of sound lines fell short");
	return 0;
}
