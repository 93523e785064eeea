// The resource listing of `wellkit --resources`, and the icons it saves
// as PNG files with `--png`.
#include "ResourcePrinter.h"

#include "IconPng.h"

#include <Message.h>
#include <Resources.h>
#include <SystemCalls.h>
#include <SystemColors.h>
#include <SystemError.h>
#include <TextEscaping.h>
#include <UniqueFd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wellkit {
namespace {

// Darkest to lightest; '.' stands for a transparent pixel.
constexpr char kShades[] = "@#%*+=-:o";

// A four-character code such as 'MIMS', or hexadecimal when a byte of it
// is not printable.
std::string type_text(type_code type)
{
	bool printable = true;
	for (int shift = 24; shift >= 0; shift -= 8) {
		const unsigned char c = static_cast<unsigned char>(type >> shift);
		printable = printable && c >= 0x20 && c < 0x7f;
	}
	if (!printable) {
		char hex[16];
		std::snprintf(hex, sizeof(hex), "0x%08x", unsigned(type));
		return hex;
	}
	std::string text = "'";
	for (int shift = 24; shift >= 0; shift -= 8)
		text += char(type >> shift);
	return text + "'";
}

// The bytes in double quotes, with quotes, backslashes and every byte
// outside printable ASCII escaped, so file data never reaches the terminal
// as control codes.
std::string quoted(const char* data, size_t length)
{
	return c_quoted(std::string_view(data, length));
}

// A NUL-terminated string resource: its text, or a note when the NUL is
// missing.
void print_string(const char* data, size_t size)
{
	const void* nul = std::memchr(data, '\0', size);
	if (nul == nullptr) {
		std::printf("    %s (no terminating NUL)\n", quoted(data, size).c_str());
		return;
	}
	const size_t length = size_t(static_cast<const char*>(nul) - data);
	std::printf("    %s%s\n", quoted(data, length).c_str(),
	            length + 1 == size ? "" : " (bytes after the NUL)");
}

void print_hex(const uint8* data, size_t size)
{
	const size_t shown = size < 64 ? size : 64;
	for (size_t row = 0; row < shown; row += 16) {
		std::printf("    ");
		for (size_t i = row; i < row + 16 && i < shown; i++)
			std::printf("%02x%s", data[i], i + 1 < row + 16 && i + 1 < shown ? " " : "");
		std::printf("\n");
	}
	if (shown < size)
		std::printf("    ... %zu more bytes\n", size - shown);
}

void print_message(const char* data, size_t size)
{
	BMessage message;
	if (message.Unflatten(data, size) != B_OK) {
		std::printf("    not a readable flattened message\n");
		print_hex(reinterpret_cast<const uint8*>(data), size);
		return;
	}
	const int32 fields = message.CountNames(B_ANY_TYPE);
	std::printf("    message: what %s, %d field%s\n", type_text(message.what).c_str(), int(fields),
	            fields == 1 ? "" : "s");
	for (int32 i = 0; i < fields; i++) {
		char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		if (message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK)
			std::printf("      %s %s, %d item%s\n", quoted(name, std::strlen(name)).c_str(),
			            type_text(type).c_str(), int(count), count == 1 ? "" : "s");
	}
}

const char* variety_name(uint32 variety)
{
	static const char* const kNames[] = {"development", "alpha",         "beta",
	                                     "gamma",       "golden master", "final"};
	return variety < 6 ? kNames[variety] : "unknown variety";
}

void print_version(const char* label, const version_info& version)
{
	const size_t short_length = strnlen(version.short_info, sizeof(version.short_info));
	const size_t long_length = strnlen(version.long_info, sizeof(version.long_info));
	std::printf("    %s %u.%u.%u, %s %u, internal %u\n", label, version.major, version.middle,
	            version.minor, variety_name(version.variety), version.variety, version.internal);
	std::printf("      short: %s\n", quoted(version.short_info, short_length).c_str());
	std::printf("      long:  %s\n", quoted(version.long_info, long_length).c_str());
}

void print_versions(const char* data, size_t size)
{
	if (size < sizeof(version_info)) {
		std::printf("    too short for a version record\n");
		print_hex(reinterpret_cast<const uint8*>(data), size);
		return;
	}
	version_info version;
	std::memcpy(&version, data, sizeof(version));
	print_version("application version", version);
	if (size >= 2 * sizeof(version_info)) {
		std::memcpy(&version, data + sizeof(version_info), sizeof(version));
		print_version("system version", version);
	}
}

void print_flags(const char* data, size_t size)
{
	if (size != sizeof(uint32)) {
		std::printf("    not a 4-byte flags word\n");
		print_hex(reinterpret_cast<const uint8*>(data), size);
		return;
	}
	uint32 flags = 0;
	std::memcpy(&flags, data, sizeof(flags));
	static const char* const kLaunch[] = {"single launch", "multiple launch", "exclusive launch",
	                                      "launch mode 3"};
	std::printf("    0x%08x: %s%s%s\n", flags, kLaunch[flags & 3],
	            (flags & 4) != 0 ? ", background application" : "",
	            (flags & 8) != 0 ? ", argv only" : "");
}

void print_picture(const uint8* pixels, int32 side)
{
	const color_map* map = system_colors();
	for (int32 y = 0; y < side; y++) {
		std::string row = "    ";
		for (int32 x = 0; x < side; x++) {
			const uint8 index = pixels[y * side + x];
			char c = '.';
			if (index != B_TRANSPARENT_MAGIC_CMAP8) {
				const rgb_color& color = map->color_list[index];
				const int32 light = (299 * color.red + 587 * color.green + 114 * color.blue) / 1000;
				c = kShades[light * (int32(sizeof(kShades)) - 1) / 256];
			}
			// Two characters a pixel keep the picture about square.
			row += c;
			row += c;
		}
		std::printf("%s\n", row.c_str());
	}
}

// Letters, digits, '.', '-' and '_' stay; everything else becomes '_', so
// a resource name cannot reach outside the chosen folder.
std::string file_name_part(const char* text)
{
	std::string part;
	for (const char* p = text; *p != '\0'; p++) {
		const char c = *p;
		const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
		                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
		part += keep ? c : '_';
	}
	if (part.empty() || part == "." || part == "..")
		part = "_";
	return part;
}

// Writes the PNG to a new file in the folder and renames it over path, so
// that whatever is there (a file, a link, a FIFO) is replaced, never opened
// or written through.
[[nodiscard]] bool save_png(const std::string& path, const std::vector<uint8>& png)
{
	ReplaceOptions options;
	options.mode = 0644;
	options.sync_folder = false;
	if (replace_file_atomically(path, png.data(), png.size(), options) != B_OK) {
		const SystemError failure = SystemError::from_last_errno("replace_file_atomically", path);
		std::fprintf(stderr, "wellkit: cannot write %s\n", failure.message().c_str());
		return false;
	}
	return true;
}

// Opens the file to list, refusing at once what is not a regular file: a
// FIFO would hold the open or the read up, and a device can be endless or
// act on being opened. The open itself does not block and is checked
// again, for a file swapped after the stat. When what is there is
// refused, a descriptor that is not open and the reason in *refused; one
// not open and no reason when the open fails, which leaves the verdict to
// the resource reader (it also finds a file by the platform's own path);
// the SystemError of the check that failed on the open file.
ErrorOr<UniqueFd> open_listed_file(const char* path, std::string* refused)
{
	struct stat st;
	if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
		*refused = S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file";
		return UniqueFd();
	}
	UniqueFd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	if (!fd.is_open())
		return UniqueFd();
	if (fstat(fd.get(), &st) != 0)
		return SystemError::from_last_errno("fstat", path);
	if (!S_ISREG(st.st_mode)) {
		*refused = "not a regular file";
		return UniqueFd();
	}
	return fd;
}

const char* reason(status_t status)
{
	switch (status) {
		case B_ENTRY_NOT_FOUND: return "no such file";
		case B_PERMISSION_DENIED: return "permission denied";
		case B_IS_A_DIRECTORY: return "it is a folder";
		case B_BAD_VALUE: return "not an executable file, or a damaged one";
		case B_NO_MEMORY: return "out of memory";
		default: return "it cannot be read";
	}
}

std::string leaf_of(const char* path)
{
	const char* slash = std::strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
}

} // namespace

int print_resources(const char* path, const char* png_dir)
{
	if (path == nullptr) {
		std::fprintf(stderr, "wellkit: --resources needs a file\n");
		return 1;
	}
	std::string refused;
	ErrorOr<UniqueFd> listed = open_listed_file(path, &refused);
	if (listed.is_error()) {
		std::fprintf(stderr, "wellkit: cannot read the resources of %s\n",
		             listed.error().message().c_str());
		return 1;
	}
	if (!refused.empty()) {
		std::fprintf(stderr, "wellkit: cannot read the resources of %s: %s\n", path,
		             refused.c_str());
		return 1;
	}
	// The resources are read from the file just checked, through its
	// descriptor (by its path only without /proc); a failed open leaves the
	// reason to the reader.
	UniqueFd fd = std::move(listed.value());
	const std::string opened =
	    fd.is_open() ? "/proc/self/fd/" + std::to_string(fd.get()) : std::string(path);
	BResources resources;
	status_t status = resources.SetTo(opened.c_str());
	if (status == B_ENTRY_NOT_FOUND && fd.is_open())
		status = resources.SetTo(path);
	fd.reset();
	if (status != B_OK) {
		std::fprintf(stderr, "wellkit: cannot read the resources of %s: %s\n", path,
		             reason(status));
		return 1;
	}
	if (png_dir != nullptr && mkdir(png_dir, 0755) != 0 && errno != EEXIST) {
		const int error = errno;
		std::fprintf(stderr, "wellkit: cannot make the folder %s\n",
		             SystemError::from_errno("mkdir", png_dir, error).message().c_str());
		return 1;
	}

	int result = 0;
	const int32 count = resources.CountResources();
	std::printf("%s: %d resource%s\n", path, int(count), count == 1 ? "" : "s");
	for (int32 i = 0; i < count; i++) {
		type_code type = 0;
		int32 id = 0;
		const char* name = nullptr;
		size_t size = 0;
		if (!resources.GetResourceInfo(i, &type, &id, &name, &size))
			continue;
		const char* data = static_cast<const char*>(resources.LoadResource(type, id, nullptr));
		std::printf("%s %d %s, %zu byte%s\n", type_text(type).c_str(), int(id),
		            quoted(name, std::strlen(name)).c_str(), size, size == 1 ? "" : "s");
		if (data == nullptr)
			continue;

		int32 side = 0;
		if (type == B_LARGE_ICON_TYPE && size == 32 * 32)
			side = 32;
		else if (type == B_MINI_ICON_TYPE && size == 16 * 16)
			side = 16;

		if (type == B_MIME_STRING_TYPE || type == B_STRING_TYPE)
			print_string(data, size);
		else if (type == B_MESSAGE_TYPE)
			print_message(data, size);
		else if (type == B_VERSION_INFO_TYPE)
			print_versions(data, size);
		else if (type == B_APP_FLAGS_TYPE)
			print_flags(data, size);
		else if (side != 0) {
			const uint8* pixels = reinterpret_cast<const uint8*>(data);
			print_picture(pixels, side);
			if (png_dir != nullptr) {
				const std::string file = std::string(png_dir) + "/" +
				                         file_name_part(leaf_of(path).c_str()) + "-" +
				                         file_name_part(name) + ".png";
				if (save_png(file, icon_png(pixels, side)))
					std::printf("    saved as %s\n", file.c_str());
				else
					result = 1;
			}
		} else
			print_hex(reinterpret_cast<const uint8*>(data), size);
	}
	std::fflush(stdout);
	return result;
}

} // namespace wellkit
