// Finds the resource block in an ELF file's section headers and indexes it.
// Every offset and size read from the file is checked against the file's
// size before use, so a damaged file gives B_BAD_VALUE, never a wild read.
#include "Resources.h"

#include <File.h>
#include <PositionIO.h>
#include <StorageDefs.h>

#include <elf.h>

#include <cstddef>
#include <cstring>

namespace {

// More section headers than this is taken as damage.
constexpr uint64 kSectionLimit = 1u << 20;

// Reads integers of the file's byte order from a byte buffer.
class ElfBytes {
public:
	explicit ElfBytes(bool big_endian) : big_endian_(big_endian) {}

	uint64 get(const uint8* p, size_t width) const
	{
		uint64 value = 0;
		for (size_t i = 0; i < width; i++) {
			const size_t at = big_endian_ ? i : width - 1 - i;
			value = (value << 8) | p[at];
		}
		return value;
	}

private:
	bool big_endian_;
};

// Reads exactly `length` bytes at `offset`, all inside the first
// `file_size` bytes.
[[nodiscard]] bool read_exact(BPositionIO* stream, uint64 file_size, uint64 offset, void* buffer,
                              size_t length)
{
	if (offset > file_size || length > file_size - offset)
		return false;
	uint8* out = static_cast<uint8*>(buffer);
	size_t done = 0;
	while (done < length) {
		const ssize_t got = stream->ReadAt(off_t(offset + done), out + done, length - done);
		if (got <= 0)
			return false;
		done += size_t(got);
	}
	return true;
}

struct SectionHeader {
	uint32 name;
	uint32 type;
	uint64 offset;
	uint64 size;
	uint32 link;
};

// Where the fields read live in the file header and a section header of
// one ELF class, and how wide the class-sized ones are. The file's own
// byte order is applied when reading, so the host's structs give only the
// positions.
struct ElfLayout {
	size_t shoff_at, shoff_width;
	size_t shentsize_at, shnum_at, shstrndx_at, half_width;
	size_t min_header;
	size_t entry_size;
	size_t sh_name_at, sh_type_at, sh_offset_at, sh_size_at, sh_link_at, word;
};

template <typename Ehdr, typename Shdr> constexpr ElfLayout layout_of()
{
	return {offsetof(Ehdr, e_shoff),
	        sizeof(Ehdr::e_shoff),
	        offsetof(Ehdr, e_shentsize),
	        offsetof(Ehdr, e_shnum),
	        offsetof(Ehdr, e_shstrndx),
	        sizeof(Ehdr::e_shnum),
	        sizeof(Ehdr),
	        sizeof(Shdr),
	        offsetof(Shdr, sh_name),
	        offsetof(Shdr, sh_type),
	        offsetof(Shdr, sh_offset),
	        offsetof(Shdr, sh_size),
	        offsetof(Shdr, sh_link),
	        sizeof(Shdr::sh_offset)};
}

constexpr ElfLayout kElf32 = layout_of<Elf32_Ehdr, Elf32_Shdr>();
constexpr ElfLayout kElf64 = layout_of<Elf64_Ehdr, Elf64_Shdr>();

SectionHeader decode_section(const uint8* p, const ElfLayout& layout, const ElfBytes& bytes)
{
	SectionHeader header;
	header.name = uint32(bytes.get(p + layout.sh_name_at, 4));
	header.type = uint32(bytes.get(p + layout.sh_type_at, 4));
	header.offset = bytes.get(p + layout.sh_offset_at, layout.word);
	header.size = bytes.get(p + layout.sh_size_at, layout.word);
	header.link = uint32(bytes.get(p + layout.sh_link_at, 4));
	return header;
}

// Copies the resource section of the ELF file in `stream` into `block`
// (left empty when the file has none). B_BAD_VALUE for anything that is
// not a well-formed ELF file.
[[nodiscard]] status_t read_resource_section(BPositionIO* stream, std::vector<uint8>* block)
{
	off_t signed_size = 0;
	const status_t size_status = stream->GetSize(&signed_size);
	if (size_status != B_OK)
		return size_status;
	if (signed_size < 0)
		return B_BAD_VALUE;
	const uint64 file_size = uint64(signed_size);

	uint8 header[sizeof(Elf64_Ehdr)] = {};
	if (!read_exact(stream, file_size, 0, header, EI_NIDENT))
		return B_BAD_VALUE;
	if (std::memcmp(header, ELFMAG, SELFMAG) != 0)
		return B_BAD_VALUE;
	const uint8 elf_class = header[EI_CLASS];
	const uint8 elf_data = header[EI_DATA];
	if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) ||
	    (elf_data != ELFDATA2LSB && elf_data != ELFDATA2MSB))
		return B_BAD_VALUE;
	const ElfLayout& layout = elf_class == ELFCLASS32 ? kElf32 : kElf64;
	const ElfBytes bytes(elf_data == ELFDATA2MSB);
	if (!read_exact(stream, file_size, 0, header, layout.min_header))
		return B_BAD_VALUE;

	const uint64 shoff = bytes.get(header + layout.shoff_at, layout.shoff_width);
	const uint64 shentsize = bytes.get(header + layout.shentsize_at, layout.half_width);
	uint64 shnum = bytes.get(header + layout.shnum_at, layout.half_width);
	uint64 shstrndx = bytes.get(header + layout.shstrndx_at, layout.half_width);
	if (shoff == 0)
		return B_OK; // no section headers, so no resources
	if (shentsize < layout.entry_size)
		return B_BAD_VALUE;

	std::vector<uint8> entry(static_cast<size_t>(shentsize));
	// Section 0 holds the real count and string-table index when they do
	// not fit the file header's 16-bit fields.
	if (shnum == 0 || shstrndx == SHN_XINDEX) {
		if (!read_exact(stream, file_size, shoff, entry.data(), entry.size()))
			return B_BAD_VALUE;
		const SectionHeader first = decode_section(entry.data(), layout, bytes);
		if (shnum == 0)
			shnum = first.size;
		if (shstrndx == SHN_XINDEX)
			shstrndx = first.link;
	}
	if (shnum == 0 || shnum > kSectionLimit || shstrndx >= shnum)
		return B_BAD_VALUE;
	if (shoff > file_size || shnum * shentsize > file_size - shoff)
		return B_BAD_VALUE;

	std::vector<uint8> table(static_cast<size_t>(shnum * shentsize));
	if (!read_exact(stream, file_size, shoff, table.data(), table.size()))
		return B_BAD_VALUE;
	const SectionHeader strtab = decode_section(table.data() + shstrndx * shentsize, layout, bytes);
	if (strtab.type == SHT_NOBITS || strtab.offset > file_size ||
	    strtab.size > file_size - strtab.offset)
		return B_BAD_VALUE;

	const size_t name_length = sizeof(wellkit::kResourceSectionName); // with its NUL
	char name[sizeof(wellkit::kResourceSectionName)];
	for (uint64 i = 0; i < shnum; i++) {
		const SectionHeader section = decode_section(table.data() + i * shentsize, layout, bytes);
		if (section.name >= strtab.size || strtab.size - section.name < name_length)
			continue;
		if (!read_exact(stream, file_size, strtab.offset + section.name, name, name_length))
			return B_BAD_VALUE;
		if (std::memcmp(name, wellkit::kResourceSectionName, name_length) != 0)
			continue;
		if (section.type == SHT_NOBITS || section.offset > file_size ||
		    section.size > file_size - section.offset ||
		    section.size > wellkit::kResourceBlockLimit)
			return B_BAD_VALUE;
		block->resize(size_t(section.size));
		if (!read_exact(stream, file_size, section.offset, block->data(), block->size()))
			return B_BAD_VALUE;
		return B_OK;
	}
	return B_OK;
}

uint32 read_le32(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

size_t pad8(size_t value)
{
	return (value + 7) & ~size_t(7);
}

} // namespace

BResources::BResources() = default;

BResources::~BResources() = default;

status_t BResources::SetTo(const char* path)
{
	Unset();
	if (path == nullptr) {
		fInitStatus = B_BAD_VALUE;
		return fInitStatus;
	}
	BFile file(path, B_READ_ONLY);
	const status_t open_status = file.InitCheck();
	if (open_status != B_OK) {
		fInitStatus = open_status;
		return fInitStatus;
	}
	return SetTo(&file);
}

status_t BResources::SetTo(BFile* file)
{
	return SetTo(static_cast<BPositionIO*>(file));
}

status_t BResources::SetTo(BPositionIO* stream)
{
	Unset();
	if (stream == nullptr) {
		fInitStatus = B_BAD_VALUE;
		return fInitStatus;
	}
	status_t result = read_resource_section(stream, &fBlock);
	if (result == B_OK && !fBlock.empty())
		result = ParseBlock();
	if (result != B_OK)
		Unset();
	fInitStatus = result;
	return result;
}

void BResources::Unset()
{
	fBlock.clear();
	fBlock.shrink_to_fit();
	fEntries.clear();
	fInitStatus = B_NO_INIT;
}

status_t BResources::ParseBlock()
{
	const uint8* data = fBlock.data();
	if (fBlock.size() < wellkit::kResourceBlockHeaderSize ||
	    std::memcmp(data, wellkit::kResourceBlockMagic, 4) != 0)
		return B_BAD_VALUE;
	if (read_le32(data + 4) != wellkit::kResourceBlockVersion)
		return B_BAD_VALUE;
	const uint32 count = read_le32(data + 8);
	const size_t total = read_le32(data + 12);
	if (total < wellkit::kResourceBlockHeaderSize || total > fBlock.size())
		return B_BAD_VALUE;
	// Each resource takes at least its header and the name's NUL.
	if (count > (total - wellkit::kResourceBlockHeaderSize) / wellkit::kResourceEntryHeaderSize)
		return B_BAD_VALUE;

	size_t at = wellkit::kResourceBlockHeaderSize;
	fEntries.reserve(count);
	for (uint32 i = 0; i < count; i++) {
		if (total - at < wellkit::kResourceEntryHeaderSize)
			return B_BAD_VALUE;
		Entry entry;
		entry.type = read_le32(data + at);
		entry.id = int32(read_le32(data + at + 4));
		const size_t name_length = read_le32(data + at + 8);
		entry.size = read_le32(data + at + 12);
		at += wellkit::kResourceEntryHeaderSize;
		if (name_length > 255 || total - at < pad8(name_length + 1) ||
		    data[at + name_length] != '\0')
			return B_BAD_VALUE;
		entry.name.assign(reinterpret_cast<const char*>(data + at), name_length);
		if (entry.name.find('\0') != std::string::npos)
			return B_BAD_VALUE;
		at += pad8(name_length + 1);
		if (entry.size > total - at || pad8(entry.size) > total - at)
			return B_BAD_VALUE;
		entry.offset = at;
		at += pad8(entry.size);
		fEntries.push_back(std::move(entry));
	}
	return B_OK;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* size)
{
	for (const Entry& entry : fEntries) {
		if (entry.type == type && entry.id == id) {
			if (size != nullptr)
				*size = entry.size;
			return fBlock.data() + entry.offset;
		}
	}
	return nullptr;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* size)
{
	if (name == nullptr)
		return nullptr;
	for (const Entry& entry : fEntries) {
		if (entry.type == type && entry.name == name) {
			if (size != nullptr)
				*size = entry.size;
			return fBlock.data() + entry.offset;
		}
	}
	return nullptr;
}

bool BResources::GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
                                 size_t* size) const
{
	if (index < 0 || size_t(index) >= fEntries.size())
		return false;
	const Entry& entry = fEntries[size_t(index)];
	if (type != nullptr)
		*type = entry.type;
	if (id != nullptr)
		*id = entry.id;
	if (name != nullptr)
		*name = entry.name.c_str();
	if (size != nullptr)
		*size = entry.size;
	return true;
}

bool BResources::HasResource(type_code type, int32 id) const
{
	for (const Entry& entry : fEntries)
		if (entry.type == type && entry.id == id)
			return true;
	return false;
}
