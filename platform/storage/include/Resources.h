// Read access to the resources an executable carries: small typed, numbered
// and named pieces of data (its signature, version, icons and flags) stored
// in the file's own bytes.
//
// Where they live: an ELF section named ".wellkit.rsrc" holds one resource
// block. The block is little-endian and laid out as
//
//   offset 0   4 bytes  magic "WKRS"
//          4   uint32   format version, 1
//          8   uint32   number of resources
//         12   uint32   size of the block in bytes, this header included
//         16   the resources, one after the other, each
//                uint32  type code
//                int32   id
//                uint32  name length in bytes (at most 255), without the NUL
//                uint32  data size in bytes
//                name bytes, one NUL, zero padding to a multiple of 8
//                data bytes, zero padding to a multiple of 8
//
// The section may be longer than the block (a compiler may pad it); bytes
// after the block are ignored. An ELF file without the section carries no
// resources.
//
// A BResources object is used by one thread at a time.
#ifndef _RESOURCES_H
#define _RESOURCES_H

#include <SupportDefs.h>

#include <string>
#include <vector>

class BFile;
class BPositionIO;

// The type codes of the resources a deliverable carries besides its
// strings and messages: "BEOS:APP_VERSION" (version_info records),
// "BEOS:L:STD_ICON" (32 by 32 pixels), "BEOS:M:STD_ICON" (16 by 16) and
// "BEOS:APP_FLAGS" (32-bit flags).
enum {
	B_VERSION_INFO_TYPE = 'APPV',
	B_LARGE_ICON_TYPE = 'ICON',
	B_MINI_ICON_TYPE = 'MICN',
	B_APP_FLAGS_TYPE = 'APPF',
};

// The version records of a B_VERSION_INFO_TYPE resource ("BEOS:APP_VERSION"): two
// records back to back, the application's version, then the system's.
struct version_info {
	uint32 major;
	uint32 middle;
	uint32 minor;
	uint32 variety;
	uint32 internal;
	char short_info[64];
	char long_info[256];
};

// Values of version_info::variety.
enum {
	B_APPV_DEVELOPMENT = 0,
	B_APPV_ALPHA = 1,
	B_APPV_BETA = 2,
	B_APPV_GAMMA = 3,
	B_APPV_GOLDEN_MASTER = 4,
	B_APPV_FINAL = 5,
};

namespace wellkit {

// Name of the ELF section that holds the resource block.
inline constexpr char kResourceSectionName[] = ".wellkit.rsrc";
// First four bytes of a resource block.
inline constexpr char kResourceBlockMagic[4] = {'W', 'K', 'R', 'S'};
inline constexpr uint32 kResourceBlockVersion = 1;
// Size of the block header and of each resource's fixed header.
inline constexpr size_t kResourceBlockHeaderSize = 16;
inline constexpr size_t kResourceEntryHeaderSize = 16;
// Largest resource block read: anything bigger is taken as damage.
inline constexpr uint64 kResourceBlockLimit = 16u << 20;

} // namespace wellkit

class BResources {
public:
	BResources();
	~BResources();
	BResources(const BResources&) = delete;
	BResources& operator=(const BResources&) = delete;

	// Reads the resources of the file at `path` (a platform path such as
	// "/boot/…" or a host path). B_OK when the file is an ELF file, with or
	// without resources; B_BAD_VALUE when it is not ELF or its headers or
	// resource block are damaged; the open error (B_ENTRY_NOT_FOUND,
	// B_PERMISSION_DENIED, ...) when it cannot be read. On failure the
	// object holds no resources. Never reads outside the file.
	status_t SetTo(const char* path);

	// The same for an open file, read from through ReadAt; the file stays
	// the caller's and may be closed after the call.
	status_t SetTo(BFile* file);

	// The same for any positioned stream (a file or a memory buffer).
	status_t SetTo(BPositionIO* stream);

	// Forgets the resources read so far.
	void Unset();

	// Result of the last SetTo; B_NO_INIT before any.
	status_t InitCheck() const { return fInitStatus; }

	int32 CountResources() const { return int32(fEntries.size()); }

	// The data of the resource with this type and id (resp. name), and its
	// size in `size` when not null; null when there is none. The data
	// belongs to this object, is aligned to 8 bytes and stays valid until
	// the next SetTo, Unset or the object's destruction.
	const void* LoadResource(type_code type, int32 id, size_t* size);
	const void* LoadResource(type_code type, const char* name, size_t* size);

	// Type, id, name and size of the resource at `index` (in the order the
	// file holds them). False, leaving the outputs untouched, when the
	// index is outside 0..CountResources()-1. Null outputs are skipped.
	bool GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
	                     size_t* size) const;

	bool HasResource(type_code type, int32 id) const;

private:
	struct Entry {
		type_code type;
		int32 id;
		std::string name;
		size_t offset;
		size_t size;
	};

	status_t ParseBlock();

	std::vector<uint8> fBlock;
	std::vector<Entry> fEntries;
	status_t fInitStatus = B_NO_INIT;
};

#endif
