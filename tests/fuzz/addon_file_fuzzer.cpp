// Fuzz target: arbitrary bytes as an add-on file, checked before it would
// be handed to the loader. The check refuses an ELF object of this
// machine's class exactly when its program header table, or a segment it
// describes, reaches past the end of the file (worked out here on its
// own), or when no PT_NOTE segment holds this platform's layout note, and
// says why; and a refused file is never mapped: loading it fails
// with the check's reason and leaves the process's loaded objects as they
// were. A file the check passes is not loaded: the loader would run it.
//
// The bytes are an in-memory file (memfd), reached through its
// /proc/self/fd path as the host would reach a file on disk.
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AddOnImage.h"
#include "FuzzTarget.h"
#include "NativeElf.h"
#include "PlatformLayout.h"

const char fuzz_target::kName[] = "add-on file fuzzer";
using fuzz_target::give_up;

namespace {

using wellkit::ElfHeader;
using wellkit::ElfProgramHeader;
using wellkit::kElfClass;

int memory_file()
{
	static const int fd = [] {
		// Writable by its owner only, as an add-on the host trusts is.
		const int made = memfd_create("wellkit-fuzz-addon", MFD_CLOEXEC);
		if (made < 0 || fchmod(made, 0600) != 0)
			give_up("cannot make an in-memory file");
		return made;
	}();
	return fd;
}

// Whether [offset, offset + length) lies within `size` bytes, with no sum
// that could wrap.
bool inside(uint64_t offset, uint64_t length, size_t size)
{
	return offset <= size && length <= size - offset;
}

// Whether the image is an ELF object of this machine's class, whose header
// then goes to *header. Anything else is left to the loader's own verdict.
bool native_elf(const uint8_t* data, size_t size, ElfHeader* header)
{
	if (size < sizeof *header)
		return false;
	std::memcpy(header, data, sizeof *header);
	return std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
	       header->e_ident[EI_CLASS] == kElfClass;
}

// Whether the loader could map the file as its headers say.
bool headers_within(const uint8_t* data, size_t size)
{
	ElfHeader header;
	if (!native_elf(data, size, &header))
		return true;
	if (header.e_phentsize != sizeof(ElfProgramHeader))
		return false;
	if (!inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfProgramHeader), size))
		return false;
	for (size_t i = 0; i < header.e_phnum; i++) {
		ElfProgramHeader program;
		std::memcpy(&program, data + header.e_phoff + i * sizeof program, sizeof program);
		if (!inside(program.p_offset, program.p_filesz, size))
			return false;
	}
	return true;
}

// Whether the image, whose headers lie within it, is an ELF object of this
// machine's class that carries this platform's layout note.
bool carries_layout(const uint8_t* data, size_t size)
{
	ElfHeader header;
	if (!native_elf(data, size, &header))
		return true;
	for (size_t i = 0; i < header.e_phnum; i++) {
		ElfProgramHeader program;
		std::memcpy(&program, data + header.e_phoff + i * sizeof program, sizeof program);
		if (program.p_type != PT_NOTE)
			continue;
		const wellkit::LayoutRecord record =
		    wellkit::read_layout_record(data + program.p_offset, program.p_filesz, program.p_align);
		if (record != wellkit::LayoutRecord::kNone)
			return record == wellkit::LayoutRecord::kSame;
	}
	return false;
}

int count_loaded(struct dl_phdr_info*, size_t, void* count)
{
	++*static_cast<int*>(count);
	return 0;
}

int loaded_objects()
{
	int count = 0;
	dl_iterate_phdr(count_loaded, &count);
	return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const int fd = memory_file();
	if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
		give_up("cannot write the in-memory file");
	const std::string path = "/proc/self/fd/" + std::to_string(fd);

	std::string reason;
	const bool passed = wellkit::check_addon_file(path, &reason);
	const bool within = headers_within(data, size);
	if (passed != (within && carries_layout(data, size)))
		give_up(passed ? (within ? "the check passed a file without this platform's layout note"
		                         : "the check passed a file whose headers reach past its end")
		               : "the check refused a sound file with this platform's layout note");
	if (passed)
		return 0;
	if (reason.empty())
		give_up("a refused file got no reason");

	const int before = loaded_objects();
	wellkit::AddOnImage image;
	if (image.load(path) == B_OK || image.entry() != nullptr || image.error() != reason)
		give_up("a refused file was loaded");
	if (loaded_objects() != before)
		give_up("a refused file was mapped");
	return 0;
}
