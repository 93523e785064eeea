// Build-time tool: writes the resource block of one deliverable (see
// Resources.h for the block's layout) as a C++ source file whose one array
// lands in the ".wellkit.rsrc" section of the deliverable's file.
//
//   wellkit-rsc NAME OUTPUT.cpp
//
// NAME is Snipwell, Dupwell or Dropwell. Exit status 0 on success; 1 with a
// message on standard error for an unknown name, broken icon art or a file
// that cannot be written (a partly written OUTPUT is never left behind).
#include <Message.h>
#include <Resources.h>

#include <SystemCalls.h>
#include <SystemError.h>

#include "IconArt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kExecutableType[] = "application/x-vnd.Be-elfexecutable";

struct Deliverable {
	const char* name;
	const char* signature;
	const char* long_info;
};

constexpr Deliverable kDeliverables[] = {
    {"Snipwell", "application/x-vnd.Korvendal-Snipwell",
     "Tracker add-on that cuts the attributes of a file and pastes them to the clipboard, after "
     "having presented the user with a choice of which to cut and which not to."},
    {"Dupwell", "application/x-vnd.Korvendal-Dupwell",
     "Tracker add-on that copies the attributes of a file to the clipboard, after having "
     "presented the user with a choice of which to copy and which not to."},
    {"Dropwell", "application/x-vnd.Korvendal-Dropwell",
     "Tracker add-on that reads a set of attributes and their values from the clipboard, put "
     "there by the Snipwell and Dupwell add-ons, and pastes it onto each selected file."},
};

// Appends little-endian integers, strings and padding to a block.
class BlockWriter {
public:
	BlockWriter()
	{
		bytes_.insert(bytes_.end(), wellkit::kResourceBlockMagic, wellkit::kResourceBlockMagic + 4);
		put32(wellkit::kResourceBlockVersion);
		put32(0); // count, set by finish
		put32(0); // size, set by finish
	}

	void add(type_code type, int32 id, const char* name, const void* data, size_t size)
	{
		const size_t name_length = std::strlen(name);
		put32(type);
		put32(uint32(id));
		put32(uint32(name_length));
		put32(uint32(size));
		bytes_.insert(bytes_.end(), name, name + name_length + 1);
		pad();
		const uint8* p = static_cast<const uint8*>(data);
		bytes_.insert(bytes_.end(), p, p + size);
		pad();
		count_++;
	}

	const std::vector<uint8>& finish()
	{
		set32(8, count_);
		set32(12, uint32(bytes_.size()));
		return bytes_;
	}

private:
	void put32(uint32 value)
	{
		for (int shift = 0; shift < 32; shift += 8)
			bytes_.push_back(uint8(value >> shift));
	}
	void set32(size_t at, uint32 value)
	{
		for (int i = 0; i < 4; i++)
			bytes_[at + size_t(i)] = uint8(value >> (8 * i));
	}
	void pad()
	{
		while (bytes_.size() % 8 != 0)
			bytes_.push_back(0);
	}

	std::vector<uint8> bytes_;
	uint32 count_ = 0;
};

void copy_text(char* out, size_t capacity, const char* text)
{
	std::strncpy(out, text, capacity - 1);
	out[capacity - 1] = '\0';
}

[[nodiscard]] bool build_block(const Deliverable& deliverable, std::vector<uint8>* block)
{
	BlockWriter writer;

	// The file types the program opens: none, as an empty message.
	BMessage no_types;
	const ssize_t flat_size = no_types.FlattenedSize();
	std::vector<char> flat(flat_size > 0 ? size_t(flat_size) : 0);
	if (flat_size <= 0 || no_types.Flatten(flat.data(), flat_size) != B_OK) {
		std::fprintf(stderr, "wellkit-rsc: cannot flatten the file types message\n");
		return false;
	}
	writer.add(B_MESSAGE_TYPE, 1, "BEOS:FILE_TYPES", flat.data(), flat.size());
	writer.add(B_MIME_STRING_TYPE, 1, "BEOS:APP_SIG", deliverable.signature,
	           std::strlen(deliverable.signature) + 1);
	writer.add(B_MIME_STRING_TYPE, 2, "BEOS:TYPE", kExecutableType, sizeof(kExecutableType));

	version_info versions[2] = {};
	versions[0].minor = 1;
	versions[0].variety = B_APPV_DEVELOPMENT;
	copy_text(versions[0].short_info, sizeof(versions[0].short_info), deliverable.name);
	if (std::strlen(deliverable.long_info) >= sizeof(versions[0].long_info)) {
		std::fprintf(stderr, "wellkit-rsc: the long version text of %s is too long\n",
		             deliverable.name);
		return false;
	}
	copy_text(versions[0].long_info, sizeof(versions[0].long_info), deliverable.long_info);
	writer.add(B_VERSION_INFO_TYPE, 1, "BEOS:APP_VERSION", versions, sizeof(versions));

	for (const int32 size : {wellkit::kLargeIconSize, wellkit::kMiniIconSize}) {
		std::vector<uint8> pixels;
		std::string error;
		if (wellkit::render_icon(size, &pixels, &error) != B_OK) {
			std::fprintf(stderr, "wellkit-rsc: %s\n", error.c_str());
			return false;
		}
		if (size == wellkit::kLargeIconSize)
			writer.add(B_LARGE_ICON_TYPE, 101, "BEOS:L:STD_ICON", pixels.data(), pixels.size());
		else
			writer.add(B_MINI_ICON_TYPE, 101, "BEOS:M:STD_ICON", pixels.data(), pixels.size());
	}

	// Single launch, not a background application, not argv-only.
	const uint32 flags = 0;
	writer.add(B_APP_FLAGS_TYPE, 1, "BEOS:APP_FLAGS", &flags, sizeof(flags));

	*block = writer.finish();
	return true;
}

// The C++ source that puts block into the deliverable's resource section.
std::string source_text(const char* name, const std::vector<uint8>& block)
{
	std::string text = std::string("// The resources of ") + name +
	                   ", made by wellkit-rsc from resources/: do not edit.\n"
	                   "alignas(8) __attribute__((section(\".wellkit.rsrc\"), used))\n"
	                   "static const unsigned char wellkit_resource_block[" +
	                   std::to_string(block.size()) + "] = {";
	for (size_t i = 0; i < block.size(); i++) {
		text += i % 16 == 0 ? "\n\t" : " ";
		text += std::to_string(unsigned(block[i]));
		text += ',';
	}
	text += "\n};\n";
	return text;
}

// Replaces the file at path by the source, whole or not at all, with the
// mode a file the user creates gets (0666 less the umask).
[[nodiscard]] bool write_source(const char* path, const char* name, const std::vector<uint8>& block)
{
	const std::string text = source_text(name, block);
	const mode_t mask = umask(0);
	umask(mask);
	wellkit::ReplaceOptions options;
	options.mode = 0666 & ~mask;
	options.sync_folder = false;
	if (wellkit::replace_file_atomically(path, text.data(), text.size(), options) != B_OK) {
		const int error = errno;
		const wellkit::SystemError failure =
		    wellkit::SystemError::from_errno("replace_file_atomically", path, error);
		std::fprintf(stderr, "wellkit-rsc: cannot write %s\n", failure.message().c_str());
		return false;
	}
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: wellkit-rsc NAME OUTPUT.cpp\n");
		return 1;
	}
	for (const Deliverable& deliverable : kDeliverables) {
		if (std::strcmp(deliverable.name, argv[1]) != 0)
			continue;
		std::vector<uint8> block;
		if (!build_block(deliverable, &block) || !write_source(argv[2], deliverable.name, block))
			return 1;
		return 0;
	}
	std::fprintf(stderr, "wellkit-rsc: no resources are defined for \"%s\"\n", argv[1]);
	return 1;
}
