// BResources: reading resource blocks from ELF files, whole and damaged.
#include <MemoryIO.h>
#include <Resources.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using wellkit::test::TempDir;

// Plain mirror of one resource, used both to write a block and to check what is read back from it.
// The strings carry explicit lengths, so data may contain NUL bytes.
struct TestResource {
	uint32_t type;
	int32_t id;
	std::string name;
	std::string data;
};

// Appends the low width bytes of value in the byte order asked for. Width 2 and value 0x34 gives
// 34 00 little-endian and 00 34 big-endian; higher bytes of value are dropped, and width must not
// exceed 8.
void put(std::string* out, uint64_t value, int width, bool big_endian)
{
	for (int i = 0; i < width; i++) {
		const int shift = big_endian ? 8 * (width - 1 - i) : 8 * i;
		out->push_back(char((value >> shift) & 0xff));
	}
}

// Pads to a multiple of 8 counted from the start of the string, adding nothing when it is already
// aligned. Offsets within a block stay aligned in the file only because make_elf also starts the
// block at a multiple of 8.
void pad8(std::string* out)
{
	while (out->size() % 8 != 0)
		out->push_back('\0');
}

// A resource block written from the documented layout, independently of
// the build tool.
std::string make_block(const std::vector<TestResource>& resources)
{
	// The block is written little-endian even when the ELF file around it is big-endian. Its
	// header takes 16 bytes: magic, version, resource count and total size.
	std::string block = "WKRS";
	put(&block, 1, 4, false);
	put(&block, resources.size(), 4, false);
	// Holds the place of the total size, at offset 12, which is known only once all resources are
	// appended.
	put(&block, 0, 4, false);
	for (const TestResource& r : resources) {
		put(&block, r.type, 4, false);
		// A negative id is stored as its 32-bit pattern: -7 becomes f9 ff ff ff.
		put(&block, uint32_t(r.id), 4, false);
		// The stored length leaves out the NUL that follows the name. For the first sample the
		// entry starts at 16, its 12-byte name at 32, the NUL is at 44, and the 23 data bytes
		// start at 48 after padding.
		put(&block, r.name.size(), 4, false);
		put(&block, r.data.size(), 4, false);
		block += r.name;
		block.push_back('\0');
		pad8(&block);
		block += r.data;
		pad8(&block);
	}
	// Counts the header and all padding. kSample gives 1200 (0x4b0), so bytes 12 to 15 become b0
	// 04 00 00.
	const uint32_t size = uint32_t(block.size());
	for (int i = 0; i < 4; i++)
		block[12 + size_t(i)] = char((size >> (8 * i)) & 0xff);
	return block;
}

// The member order matters: the tests initialize elf32 and big_endian by position.
struct ElfOptions {
	bool elf32 = false;
	bool big_endian = false;
	std::string section_name = ".wellkit.rsrc";
	bool with_section = true;
};

// Offsets of the interesting fields of an image made by make_elf.
struct ElfImage {
	std::string bytes;
	size_t shoff_at;     // e_shoff in the file header
	size_t shnum_at;     // e_shnum
	size_t shentsize_at; // e_shentsize
	size_t shstrndx_at;  // e_shstrndx
	// Set only when the image is made with_section; otherwise it must not be read.
	size_t rsrc_header;  // the resource section's header
	size_t rsrc_data;    // the resource section's bytes
	size_t word;         // 4 or 8
};

// A minimal ELF file: the file header, the section names, the resource
// section, then three section headers (null, names, resources).
ElfImage make_elf(const std::string& section, const ElfOptions& options = {})
{
	const bool be = options.big_endian;
	const size_t word = options.elf32 ? 4 : 8;
	const size_t header_size = options.elf32 ? 0x34 : 0x40;
	const size_t entry_size = options.elf32 ? 40 : 64;

	// The explicit length 11 keeps the NUL bytes, which would otherwise end the literal at once.
	// It puts ".shstrtab" at offset 1 and the resource section's name at offset 11, the two name
	// offsets used in the section headers below.
	std::string names = std::string("\0.shstrtab\0", 11) + options.section_name + '\0';
	ElfImage image;
	image.word = word;
	std::string& out = image.bytes;
	// The literal is split because E is a hex digit and would be taken into the \x7f escape.
	out = std::string("\x7f"
	                  "ELF",
	                  4);
	out.push_back(options.elf32 ? 1 : 2);
	out.push_back(be ? 2 : 1);
	out.push_back(1);
	out.resize(16, '\0');
	put(&out, 3, 2, be);    // e_type: shared object
	put(&out, 62, 2, be);   // e_machine
	put(&out, 1, 4, be);    // e_version
	put(&out, 0, word, be); // e_entry
	put(&out, 0, word, be); // e_phoff
	image.shoff_at = out.size();
	put(&out, 0, word, be); // e_shoff, set below
	put(&out, 0, 4, be);    // e_flags
	put(&out, header_size, 2, be);
	put(&out, 0, 2, be); // e_phentsize
	put(&out, 0, 2, be); // e_phnum
	image.shentsize_at = out.size();
	put(&out, entry_size, 2, be);
	image.shnum_at = out.size();
	// Must match the number of section headers appended at the end.
	const size_t count = options.with_section ? 3 : 2;
	put(&out, count, 2, be);
	image.shstrndx_at = out.size();
	// Header 1 is the one that describes the section names.
	put(&out, 1, 2, be);

	const size_t names_at = out.size();
	out += names;
	pad8(&out);
	image.rsrc_data = out.size();
	out += section;
	pad8(&out);
	const size_t shoff = out.size();
	// The header table comes last, so its offset is written back over the zeros left in the file
	// header. With 4-byte words only the first four rounds write; a big-endian shift would be
	// negative in the others.
	for (int i = 0; i < 8; i++) {
		const int shift = be ? 8 * (int(word) - 1 - i) : 8 * i;
		if (size_t(i) < word)
			out[image.shoff_at + size_t(i)] = char((uint64_t(shoff) >> shift) & 0xff);
	}

	// The fields add up to entry_size: 64 bytes with 8-byte words, 40 with 4-byte ones.
	auto section_header = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
		std::string h;
		put(&h, name, 4, be);
		put(&h, type, 4, be);
		put(&h, 0, word, be); // flags
		put(&h, 0, word, be); // addr
		put(&h, offset, word, be);
		put(&h, size, word, be);
		put(&h, 0, 4, be); // link
		put(&h, 0, 4, be); // info
		put(&h, 1, word, be);
		put(&h, 0, word, be);
		return h;
	};
	out += section_header(0, 0, 0, 0);
	out += section_header(1, 3, names_at, names.size());
	if (options.with_section) {
		image.rsrc_header = out.size();
		// The size is that of the section without the padding added after it, so a test controls
		// exactly how many bytes the section claims.
		out += section_header(11, 1, image.rsrc_data, section.size());
	}
	return image;
}

// Overwrites bytes in place, little-endian only, so it suits the block and the default ELF image
// but not a big-endian one. The field must lie wholly inside bytes, as nothing is checked here.
void set_field(std::string* bytes, size_t at, uint64_t value, size_t width)
{
	for (size_t i = 0; i < width; i++)
		(*bytes)[at + i] = char((value >> (8 * i)) & 0xff);
}

// No two samples share a type, so each lookup by type and id or by type and name has one answer.
// The last has a negative id, an empty name and a single data byte, which exercises the padding.
const std::vector<TestResource> kSample = {
    {'MIMS', 1, "BEOS:APP_SIG", std::string("application/x-vnd.Test\0", 23)},
    {'ICON', 101, "BEOS:L:STD_ICON", std::string(1024, '\x21')},
    {'APPF', 1, "BEOS:APP_FLAGS", std::string(4, '\0')},
    {'RAWT', -7, "", "x"},
};

// The stream ends with this call, and callers often pass a temporary string, so whatever they look
// up afterwards has to be held by resources itself.
status_t read_image(BResources* resources, const std::string& bytes)
{
	BMemoryIO stream(bytes.data(), bytes.size());
	return resources->SetTo(&stream);
}

TEST(ResourcesTest, ReadsEveryResourceInOrderByIdAndByName)
{
	for (const ElfOptions& options :
	     {ElfOptions{}, ElfOptions{true, false}, ElfOptions{false, true}, ElfOptions{true, true}}) {
		SCOPED_TRACE(std::string(options.elf32 ? "ELF32" : "ELF64") +
		             (options.big_endian ? " big-endian" : " little-endian"));
		BResources resources;
		ASSERT_EQ(read_image(&resources, make_elf(make_block(kSample), options).bytes), B_OK);
		ASSERT_EQ(resources.CountResources(), int32(kSample.size()));
		for (size_t i = 0; i < kSample.size(); i++) {
			const TestResource& expected = kSample[i];
			type_code type = 0;
			int32 id = 0;
			const char* name = nullptr;
			size_t size = 0;
			ASSERT_TRUE(resources.GetResourceInfo(int32(i), &type, &id, &name, &size));
			EXPECT_EQ(type, expected.type);
			EXPECT_EQ(id, expected.id);
			EXPECT_STREQ(name, expected.name.c_str());
			EXPECT_EQ(size, expected.data.size());

			size_t by_id_size = 0;
			const void* by_id = resources.LoadResource(expected.type, expected.id, &by_id_size);
			ASSERT_NE(by_id, nullptr);
			// Data is expected at 8-byte aligned addresses, whatever its length.
			EXPECT_EQ(reinterpret_cast<uintptr_t>(by_id) % 8, 0u);
			EXPECT_EQ(std::string(static_cast<const char*>(by_id), by_id_size), expected.data);
			size_t by_name_size = 0;
			// Compares pointers, not contents: both lookups must lead to the same bytes in memory.
			EXPECT_EQ(resources.LoadResource(expected.type, expected.name.c_str(), &by_name_size),
			          by_id);
			EXPECT_TRUE(resources.HasResource(expected.type, expected.id));
		}
	}
}

TEST(ResourcesTest, MissesAndOutOfRangeIndexesLeaveOutputsAlone)
{
	BResources resources;
	ASSERT_EQ(read_image(&resources, make_elf(make_block(kSample)).bytes), B_OK);
	size_t size = 99;
	// Three ways to miss: a known type with an unknown id, a known name under another type, and a
	// null name. The size keeps its 99 through all of them.
	EXPECT_EQ(resources.LoadResource('MIMS', 2, &size), nullptr);
	EXPECT_EQ(resources.LoadResource('MICN', "BEOS:APP_SIG", &size), nullptr);
	EXPECT_EQ(resources.LoadResource('MIMS', static_cast<const char*>(nullptr), &size), nullptr);
	EXPECT_EQ(size, 99u);
	type_code type = 1;
	int32 id = 2;
	// With four samples the valid indexes are 0 to 3, so 4 is the first one past the end.
	for (const int32 index : {-1, 4, 1000}) {
		EXPECT_FALSE(resources.GetResourceInfo(index, &type, &id, nullptr, &size));
		EXPECT_EQ(type, 1u);
		EXPECT_EQ(id, 2);
	}
}

TEST(ResourcesTest, ElfWithoutResourceSectionHasNone)
{
	ElfOptions options;
	options.with_section = false;
	BResources resources;
	EXPECT_EQ(read_image(&resources, make_elf("", options).bytes), B_OK);
	EXPECT_EQ(resources.CountResources(), 0);

	// The section now holds a good block, so only the comparison of the whole name keeps it from
	// being read.
	options.with_section = true;
	options.section_name = ".wellkit.rsrcX"; // a longer name is another section
	EXPECT_EQ(read_image(&resources, make_elf(make_block(kSample), options).bytes), B_OK);
	EXPECT_EQ(resources.CountResources(), 0);
}

TEST(ResourcesTest, PaddingAfterTheBlockIsIgnored)
{
	BResources resources;
	// The section claims 1264 bytes while the block's own size field says 1200. The filler is
	// nonzero, so reading it as another resource would not go unnoticed.
	ASSERT_EQ(read_image(&resources, make_elf(make_block(kSample) + std::string(64, '\xee')).bytes),
	          B_OK);
	EXPECT_EQ(resources.CountResources(), int32(kSample.size()));
}

// Every damaged image fails with B_BAD_VALUE and leaves no resources.
TEST(ResourcesTest, DamagedImagesFailCleanly)
{
	// A 64-bit little-endian image, which the 8-byte widths and the header offsets 24 (file
	// offset) and 32 (size) below depend on. The block starts at 96, after the 64-byte header and
	// 25 name bytes padded to 32.
	const ElfImage good = make_elf(make_block(kSample));
	const size_t block = good.rsrc_data;
	struct Case {
		const char* what;
		std::function<void(std::string*)> damage;
	};
	// Some values are chosen to get past a simple check. The wrapping table offset plus 192 bytes
	// of headers comes to 181 in 64 bits, which looks inside the file. Index 3 is the first past
	// three headers, and section type 8 is the ELF type that occupies no file space. A name length
	// of 300 still fits the block, but the byte where its NUL belongs, 32 + 300, falls in the
	// icon's 0x21 bytes.
	const Case cases[] = {
	    {"empty file", [](std::string* b) { b->clear(); }},
	    {"text file", [](std::string* b) { *b = "#!/bin/sh\necho hello\n"; }},
	    {"bad class", [](std::string* b) { (*b)[4] = 7; }},
	    {"bad byte order", [](std::string* b) { (*b)[5] = 0; }},
	    {"section headers past the end",
	     [&](std::string* b) { set_field(b, good.shoff_at, 1u << 30, 8); }},
	    {"section headers wrap around",
	     [&](std::string* b) { set_field(b, good.shoff_at, ~0ull - 10, 8); }},
	    {"section header entries too small",
	     [&](std::string* b) { set_field(b, good.shentsize_at, 8, 2); }},
	    {"too many section headers",
	     [&](std::string* b) { set_field(b, good.shnum_at, 0xfffe, 2); }},
	    {"name table index out of range",
	     [&](std::string* b) { set_field(b, good.shstrndx_at, 3, 2); }},
	    {"resource section past the end",
	     [&](std::string* b) { set_field(b, good.rsrc_header + 24, 1u << 30, 8); }},
	    {"resource section too long",
	     [&](std::string* b) { set_field(b, good.rsrc_header + 32, ~0ull, 8); }},
	    {"resource section without bytes",
	     [&](std::string* b) { set_field(b, good.rsrc_header + 4, 8, 4); }},
	    {"block magic", [&](std::string* b) { (*b)[block] = 'X'; }},
	    {"block version", [&](std::string* b) { set_field(b, block + 4, 2, 4); }},
	    {"block count beyond the block", [&](std::string* b) { set_field(b, block + 8, 1000, 4); }},
	    {"block count huge", [&](std::string* b) { set_field(b, block + 8, 0xffffffff, 4); }},
	    {"block size beyond the section",
	     [&](std::string* b) { set_field(b, block + 12, 1u << 20, 4); }},
	    {"block size below its header", [&](std::string* b) { set_field(b, block + 12, 3, 4); }},
	    {"name too long", [&](std::string* b) { set_field(b, block + 16 + 8, 300, 4); }},
	    {"name without NUL", [&](std::string* b) { (*b)[block + 32 + 12] = 'x'; }},
	    {"data beyond the block",
	     [&](std::string* b) { set_field(b, block + 16 + 12, 1u << 20, 4); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh copy for each case, so damage never adds up and the offsets in good stay right.
		std::string bytes = good.bytes;
		c.damage(&bytes);
		BResources resources;
		EXPECT_EQ(read_image(&resources, bytes), B_BAD_VALUE);
		EXPECT_EQ(resources.CountResources(), 0);
		EXPECT_EQ(resources.LoadResource('MIMS', 1, nullptr), nullptr);
	}
}

TEST(ResourcesTest, EveryTruncationFails)
{
	const std::string bytes = make_elf(make_block(kSample)).bytes;
	// The section headers end the file, so even dropping the last byte cuts into them. Only
	// failure is required here, not a particular status.
	for (size_t length = 0; length < bytes.size(); length++) {
		BResources resources;
		ASSERT_NE(read_image(&resources, bytes.substr(0, length)), B_OK) << "length " << length;
		ASSERT_EQ(resources.CountResources(), 0);
	}
}

TEST(ResourcesTest, FilesThatCannotBeReadGiveTheirStatus)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	// One object is used throughout, so each SetTo also has to replace what the call before it
	// left.
	BResources resources;
	EXPECT_EQ(resources.InitCheck(), B_NO_INIT);
	EXPECT_EQ(resources.SetTo(dir.file("missing").c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_NE(resources.SetTo(dir.path().c_str()), B_OK);
	// The cast picks the overload that takes a path, as SetTo also accepts a stream pointer.
	EXPECT_EQ(resources.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);

	const std::string text = dir.file("notes.txt");
	ASSERT_TRUE(wellkit::test::write_file(text, "plain text, not a program\n"));
	EXPECT_EQ(resources.SetTo(text.c_str()), B_BAD_VALUE);

	const std::string good = dir.file("good");
	ASSERT_TRUE(wellkit::test::write_file(good, make_elf(make_block(kSample)).bytes));
	EXPECT_EQ(resources.SetTo(good.c_str()), B_OK);
	EXPECT_EQ(resources.CountResources(), int32(kSample.size()));
	// Root can read a file whatever its mode, so the check would fail there.
	if (geteuid() != 0) {
		ASSERT_EQ(chmod(good.c_str(), 0), 0);
		EXPECT_EQ(resources.SetTo(good.c_str()), B_PERMISSION_DENIED);
		// The four resources of the successful read before must be gone after the failed one.
		EXPECT_EQ(resources.CountResources(), 0);
	}
}

} // namespace
