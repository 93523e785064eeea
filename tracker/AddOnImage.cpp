// Loading an add-on image with the dynamic loader.
#include "AddOnImage.h"

#include <PlatformLayout.h>
#include <SystemCalls.h>
#include <UniqueFd.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NativeElf.h"

namespace wellkit {

namespace {

// Whether [offset, offset + size) lies within a file of file_size bytes.
bool within(unsigned long long offset, unsigned long long size, unsigned long long file_size)
{
	return offset <= file_size && size <= file_size - offset;
}

// The folder that holds path: "." for a bare name, "/" for one at the root.
std::string folder_of(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the add-on at path, whose own status (links followed) is `file`,
// may run in this process: the file, the folder the path names it in and
// the folder it really lies in (when a link leads elsewhere) belong to
// this user or root and may be written by no one else. Anyone who can
// change the file, or put another in its place, would otherwise run code
// as this user. true, or false with the reason, naming the file or folder.
bool trusted_addon(const std::string& path, const struct stat& file, std::string* reason)
{
	const mode_t kWriters = S_IWGRP | S_IWOTH;
	const char* const kRule = " (an add-on runs as you: only your own files and root's, in folders "
	                          "no one else may write, are loaded)";
	std::string why = untrusted_reason(file, kWriters);
	if (!why.empty()) {
		*reason = "refused: " + path + " " + why + kRule;
		return false;
	}
	std::vector<std::string> folders = {folder_of(path)};
	if (char* real = realpath(path.c_str(), nullptr)) {
		const std::string real_folder = folder_of(real);
		std::free(real);
		if (real_folder != folders[0])
			folders.push_back(real_folder);
	}
	for (const std::string& folder : folders) {
		struct stat st;
		if (stat(folder.c_str(), &st) != 0)
			continue;
		why = untrusted_reason(st, kWriters);
		if (!why.empty()) {
			*reason = "refused: its folder " + folder + " " + why + kRule;
			return false;
		}
	}
	return true;
}

// The mangled prefixes of BWindow's members, its type information and its
// virtual table.
const char* const kWindowPrefixes[] = {"_ZN7BWindow", "_ZNK7BWindow", "_ZTI7BWindow",
                                       "_ZTV7BWindow"};

bool names_window_member(const char* name, size_t room)
{
	for (const char* prefix : kWindowPrefixes) {
		const size_t length = std::strlen(prefix);
		if (length <= room && std::strncmp(name, prefix, length) == 0)
			return true;
	}
	return false;
}

// What the PT_NOTE segments among programs (each within the file) say of
// the platform's layout the file was built with. A segment that cannot be
// read counts as one without the note.
LayoutRecord layout_record(int fd, const std::vector<ElfProgramHeader>& programs)
{
	for (const ElfProgramHeader& program : programs) {
		if (program.p_type != PT_NOTE)
			continue;
		std::vector<unsigned char> notes(program.p_filesz);
		if (read_exactly_at(fd, notes.data(), notes.size(), static_cast<off_t>(program.p_offset)) !=
		    B_OK)
			continue;
		const LayoutRecord record = read_layout_record(notes.data(), notes.size(), program.p_align);
		if (record != LayoutRecord::kNone)
			return record;
	}
	return LayoutRecord::kNone;
}

} // namespace

bool check_addon_file(const std::string& path, std::string* reason)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0) {
		*reason = std::strerror(errno);
		return false;
	}
	if (!S_ISREG(st.st_mode)) {
		*reason = S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file";
		return false;
	}
	// Non-blocking, so that a FIFO put in its place since the stat does
	// not hold the host up; it is refused by the check below.
	const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	if (!fd.is_open()) {
		*reason = std::strerror(errno);
		return false;
	}
	bool sound = true;
	ElfHeader header;
	if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
		*reason = "not a regular file";
		sound = false;
	} else if (!trusted_addon(path, st, reason)) {
		sound = false;
	} else if (read_exactly_at(fd.get(), &header, sizeof header, 0) == B_OK &&
	           std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
	           header.e_ident[EI_CLASS] == kElfClass) {
		// Anything else is left to the loader, which names what is wrong.
		const unsigned long long file_size = static_cast<unsigned long long>(st.st_size);
		sound = header.e_phentsize == sizeof(ElfProgramHeader) &&
		        within(header.e_phoff,
		               static_cast<unsigned long long>(header.e_phnum) * sizeof(ElfProgramHeader),
		               file_size);
		// The table lies within the file, so it is read in one call.
		std::vector<ElfProgramHeader> programs(sound ? header.e_phnum : 0);
		sound = sound && read_exactly_at(fd.get(), programs.data(),
		                                 programs.size() * sizeof(ElfProgramHeader),
		                                 static_cast<off_t>(header.e_phoff)) == B_OK;
		for (size_t i = 0; sound && i < programs.size(); ++i)
			sound = within(programs[i].p_offset, programs[i].p_filesz, file_size);
		if (!sound) {
			*reason = "the file is cut short: its program headers reach past its end";
			return false;
		}
		const LayoutRecord record = layout_record(fd.get(), programs);
		if (record != LayoutRecord::kSame) {
			*reason = layout_refusal(record, path);
			return false;
		}
	}
	return sound;
}

bool AddOnImage::uses_windows(const std::string& host_path)
{
	const UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	if (!fd.is_open())
		return false;
	struct stat st;
	ElfHeader header;
	bool found = false;
	if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
	    read_exactly_at(fd.get(), &header, sizeof header, 0) == B_OK &&
	    std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
	    header.e_ident[EI_CLASS] == kElfClass && header.e_shentsize == sizeof(ElfSectionHeader)) {
		const unsigned long long file_size = static_cast<unsigned long long>(st.st_size);
		std::vector<ElfSectionHeader> sections(header.e_shnum);
		bool sound =
		    within(header.e_shoff, sections.size() * sizeof(ElfSectionHeader), file_size) &&
		    read_exactly_at(fd.get(), sections.data(), sections.size() * sizeof(ElfSectionHeader),
		                    static_cast<off_t>(header.e_shoff)) == B_OK;
		for (size_t i = 0; sound && !found && i < sections.size(); ++i) {
			const ElfSectionHeader& table = sections[i];
			if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size() ||
			    table.sh_entsize != sizeof(ElfSymbol))
				continue;
			const ElfSectionHeader& strings = sections[table.sh_link];
			if (!within(table.sh_offset, table.sh_size, file_size) ||
			    !within(strings.sh_offset, strings.sh_size, file_size))
				break;
			std::vector<ElfSymbol> symbols(table.sh_size / sizeof(ElfSymbol));
			std::vector<char> names(strings.sh_size);
			if (read_exactly_at(fd.get(), symbols.data(), symbols.size() * sizeof(ElfSymbol),
			                    static_cast<off_t>(table.sh_offset)) != B_OK ||
			    read_exactly_at(fd.get(), names.data(), names.size(),
			                    static_cast<off_t>(strings.sh_offset)) != B_OK)
				break;
			for (const ElfSymbol& symbol : symbols) {
				if (symbol.st_shndx == SHN_UNDEF && symbol.st_name < names.size() &&
				    names_window_member(&names[symbol.st_name], names.size() - symbol.st_name)) {
					found = true;
					break;
				}
			}
		}
	}
	return found;
}

bool AddOnImage::trusted(const std::string& host_path, std::string* reason)
{
	struct stat st;
	if (stat(host_path.c_str(), &st) != 0) {
		*reason = std::strerror(errno);
		return false;
	}
	return trusted_addon(host_path, st, reason);
}

AddOnImage::~AddOnImage()
{
	unload();
}

status_t AddOnImage::load(const std::string& host_path)
{
	unload();
	error_.clear();
	// A path without '/' would send dlopen searching the library path.
	std::string path = host_path.find('/') == std::string::npos ? "./" + host_path : host_path;
	if (!check_addon_file(path, &error_))
		return B_ERROR;
	dlerror();
	handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle_ == nullptr) {
		const char* reason = dlerror();
		error_ = reason != nullptr ? reason : "unknown loader error";
		return B_ERROR;
	}
	return B_OK;
}

ProcessRefsFunction AddOnImage::entry() const
{
	if (handle_ == nullptr)
		return nullptr;
	void* symbol = dlsym(handle_, "process_refs");
	// A data pointer becomes a function pointer as POSIX guarantees for
	// dlsym's results.
	return reinterpret_cast<ProcessRefsFunction>(symbol);
}

void AddOnImage::unload()
{
	if (handle_ != nullptr) {
		dlclose(handle_);
		handle_ = nullptr;
	}
}

} // namespace wellkit
