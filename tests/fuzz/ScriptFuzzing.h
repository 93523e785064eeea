// What the two input-script fuzz targets share: the process's headless
// backend made ready for a player started by hand, and each input held as
// the script, an in-memory file.
#ifndef WELLKIT_TESTS_FUZZ_SCRIPT_FUZZING_H
#define WELLKIT_TESTS_FUZZ_SCRIPT_FUZZING_H

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "HeadlessDriver.h"

namespace script_fuzzing {

using fuzz_target::give_up;

// A stream that takes every byte and keeps none, without a system call.
inline FILE* null_stream()
{
	cookie_io_functions_t discard = {};
	discard.write = [](void*, const char*, size_t size) -> ssize_t { return ssize_t(size); };
	FILE* stream = fopencookie(nullptr, "w", discard);
	if (stream == nullptr)
		give_up("cannot make a stream that discards");
	return stream;
}

// The process's backend, the headless one, with its own player held back
// (the target plays each input itself) and its output (alert blocks,
// dumps, the player's reports) thrown away, which costs no write.
inline wellkit::HeadlessDriver& headless_driver()
{
	setenv("WELLKIT_UI", "headless", 1);
	unsetenv("WELLKIT_INPUT");
	wellkit::HeadlessDriver* driver = wellkit::HeadlessDriver::active();
	if (driver == nullptr)
		give_up("the backend is not the headless one");
	driver->set_player_enabled(false);
	driver->set_output(null_stream());
	return *driver;
}

// The script an input is played as: an in-memory file, which the player
// reads as it reads a script on disk.
class MemoryScript {
public:
	MemoryScript()
	{
		fd_ = memfd_create("wellkit-fuzz-script", MFD_CLOEXEC);
		if (fd_ < 0)
			give_up("cannot make an in-memory file");
		path_ = "/proc/self/fd/" + std::to_string(fd_);
	}
	MemoryScript(const MemoryScript&) = delete;
	MemoryScript& operator=(const MemoryScript&) = delete;

	// Makes the bytes the whole script, to be read from its start. Written
	// before the file is cut to their length, so that a short input frees
	// no page only to take it again.
	void hold(const uint8_t* data, size_t size) const
	{
		if (pwrite(fd_, data, size, 0) != ssize_t(size) || ftruncate(fd_, off_t(size)) != 0 ||
		    lseek(fd_, 0, SEEK_SET) != 0)
			give_up("cannot write the in-memory script");
	}
	int fd() const { return fd_; }
	// The file's path, as reports name it.
	const char* path() const { return path_.c_str(); }

private:
	int fd_ = -1;
	std::string path_;
};

} // namespace script_fuzzing

#endif
