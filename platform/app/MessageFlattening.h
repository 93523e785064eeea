// wellkit::MessageFlattening: BMessage to and from the classic flattened
// form. Writes this machine's byte order; reads both, bounded by the given
// length, and refuses anything malformed without reading past it.
//
// Threads: stateless; the message passed in must not change meanwhile.
#ifndef WELLKIT_MESSAGE_FLATTENING_H
#define WELLKIT_MESSAGE_FLATTENING_H

#include <SupportDefs.h>
#include <TypeConstants.h>

#include <cstddef>
#include <cstring>

class BMessage;

namespace wellkit {

class MessageFlattening {
public:
	// Bytes of the header up to and including the total size: enough to
	// tell the byte order and how long the whole message is.
	static const size_t kPrefixSize = 12;
	// A flattened ref: device (32 bits), directory (64 bits), name with
	// its NUL.
	static const size_t kRefHeaderSize = 12;

	// The item size of the fixed-size types a message knows, or 0.
	static size_t known_item_size(type_code type)
	{
		switch (type) {
			case B_INT32_TYPE: return 4;
			case B_BOOL_TYPE: return 1;
			case B_POINT_TYPE: return 8;
			case B_RECT_TYPE: return 16;
			default: return 0;
		}
	}

	// Whether a string item of size bytes holds one NUL, as its last byte
	// (what BMessage's fPlainStrings records of every item of a field).
	static bool plain_string(const char* data, size_t size)
	{
		return size > 0 && std::memchr(data, '\0', size) == data + size - 1;
	}

	// The flattened size of message.
	static size_t flattened_size(const BMessage& message);
	// Writes exactly flattened_size(message) bytes to out.
	static void write(const BMessage& message, char* out);

	// From the first kPrefixSize bytes of a flattened message: its total
	// size. B_BAD_VALUE for another magic ('FOB2', '1FMH' or junk).
	[[nodiscard]] static status_t total_size(const char* prefix, size_t* size);

	// Parses length bytes into *out (replacing what it held only on
	// success). B_BAD_VALUE for anything truncated or malformed, nested
	// messages deeper than depth_left included; B_NO_MEMORY when memory
	// runs out. Nested messages are validated and stored re-flattened in
	// this machine's byte order.
	[[nodiscard]] static status_t read(const char* buffer, size_t length, BMessage* out,
	                                   int depth_left);
};

} // namespace wellkit

#endif
