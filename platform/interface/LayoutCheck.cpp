// The check of an add-on started as a program: the dynamic loader runs the
// platform library's initialisers before the program's own, so this one
// reads the main program's note of the platform's layout (PlatformLayout.h)
// before any of its globals is constructed. An add-on built for another
// layout, or one with no note, is stopped with one line on standard error
// and exit status 1. A main program that is no add-on (it carries no note
// and exports no process_refs, as the host and the tests) goes on.
#include <PlatformLayout.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Reads the main program's notes: the loader lists it first.
int read_main_program(struct dl_phdr_info* info, size_t, void* data)
{
	auto* record = static_cast<wellkit::LayoutRecord*>(data);
	for (int i = 0; i < info->dlpi_phnum && *record == wellkit::LayoutRecord::kNone; ++i) {
		const ElfW(Phdr)& program = info->dlpi_phdr[i];
		if (program.p_type == PT_NOTE)
			*record = wellkit::read_layout_record(
			    reinterpret_cast<const unsigned char*>(info->dlpi_addr + program.p_vaddr),
			    program.p_memsz, program.p_align);
	}
	return 1;
}

__attribute__((constructor)) void check_started_addon()
{
	wellkit::LayoutRecord record = wellkit::LayoutRecord::kNone;
	dl_iterate_phdr(read_main_program, &record);
	if (record == wellkit::LayoutRecord::kSame)
		return;
	// At this point only the main program and the libraries it needs are
	// loaded, and of them only an add-on exports its entry.
	if (record == wellkit::LayoutRecord::kNone && dlsym(RTLD_DEFAULT, "process_refs") == nullptr)
		return;
	const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
	const std::string shown = wellkit::readable_text(path != nullptr ? path : "/proc/self/exe");
	std::fprintf(stderr, "wellkit: cannot start %s: %s\n", shown.c_str(),
	             wellkit::layout_refusal(record, shown).c_str());
	// Nothing of the add-on has run, so none of its destructors may.
	_exit(1);
}

} // namespace
