// The ELF types of this machine's class, 64 or 32 bits: the add-on files
// the host can load are of this class, and it reads their headers as
// these.
#ifndef WELLKIT_NATIVE_ELF_H
#define WELLKIT_NATIVE_ELF_H

#include <elf.h>

#include <cstdint>

namespace wellkit {

#if UINTPTR_MAX == 0xffffffffffffffffu
using ElfHeader = Elf64_Ehdr;
using ElfProgramHeader = Elf64_Phdr;
using ElfSectionHeader = Elf64_Shdr;
using ElfSymbol = Elf64_Sym;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfProgramHeader = Elf32_Phdr;
using ElfSectionHeader = Elf32_Shdr;
using ElfSymbol = Elf32_Sym;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

} // namespace wellkit

#endif
