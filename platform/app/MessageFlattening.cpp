// The classic flattened message: a 17-byte header (magic, checksum, total
// size, what, flags, optional target and reply parts), the fields, and one
// 0x00 byte.
#include "MessageFlattening.h"

#include <Message.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace wellkit {

namespace {

const uint32 kMagic = 0x464F4231; // 'FOB1'
const size_t kHeaderSize = 17;

const uint8 kMessageValid = 0x01;
const uint8 kMessageHasTarget = 0x02;
const uint8 kMessageHasReply = 0x04;

const uint8 kFieldValid = 0x01;
const uint8 kFieldMini = 0x02;
const uint8 kFieldFixedSize = 0x04;
const uint8 kFieldSingleItem = 0x08;

size_t padded_item_size(size_t size)
{
	return (4 + size + 7) & ~size_t(7);
}

void put32(char*& out, uint32 value)
{
	std::memcpy(out, &value, 4);
	out += 4;
}

void put8(char*& out, uint8 value)
{
	*out++ = static_cast<char>(value);
}

void swap_bytes(char* data, size_t size)
{
	for (size_t i = 0; i < size / 2; i++) {
		char c = data[i];
		data[i] = data[size - 1 - i];
		data[size - 1 - i] = c;
	}
}

// Reads integers of either byte order from a bounded buffer; every read
// checks the bounds and turns the reader bad instead of reading past them.
class Reader {
public:
	Reader(const char* data, size_t length, bool swapped)
	    : data_(data), length_(length), swapped_(swapped)
	{
	}

	bool ok() const { return ok_; }
	size_t position() const { return position_; }
	size_t remaining() const { return ok_ ? length_ - position_ : 0; }

	uint32 get32()
	{
		uint32 value = 0;
		if (!take(4))
			return 0;
		std::memcpy(&value, data_ + position_ - 4, 4);
		return swapped_ ? __builtin_bswap32(value) : value;
	}

	uint8 get8()
	{
		if (!take(1))
			return 0;
		return static_cast<uint8>(data_[position_ - 1]);
	}

	// The next size bytes, or NULL (and the reader bad) when fewer remain.
	const char* bytes(size_t size)
	{
		if (!take(size))
			return nullptr;
		return data_ + position_ - size;
	}

	void fail() { ok_ = false; }

private:
	bool take(size_t size)
	{
		if (!ok_ || size > length_ - position_) {
			ok_ = false;
			return false;
		}
		position_ += size;
		return true;
	}

	const char* data_;
	size_t length_;
	size_t position_ = 0;
	bool swapped_;
	bool ok_ = true;
};

// Puts the items of a fixed-size field of a known type into this
// machine's byte order.
void swap_fixed_items(type_code type, std::vector<char>& data)
{
	switch (type) {
		case B_INT32_TYPE:
		case B_POINT_TYPE:
		case B_RECT_TYPE:
			for (size_t i = 0; i + 4 <= data.size(); i += 4)
				swap_bytes(data.data() + i, 4);
			break;
		default: break;
	}
}

} // namespace

size_t MessageFlattening::flattened_size(const BMessage& message)
{
	size_t size = kHeaderSize + 1;
	for (const BMessage::Field& field : message.fFields) {
		size_t length = 0;
		if (field.fFixedSize) {
			field.FixedBytes(&length);
		} else {
			for (int32 i = 0; i < field.fCount; i++) {
				size_t item_size = 0;
				field.ItemAt(i, &item_size);
				length += padded_item_size(item_size);
			}
		}
		bool mini = field.fCount < 256 && length < 256;
		size += 1 + 4 + (field.fCount == 1 ? 0 : (mini ? 1 : 4)) + (mini ? 1 : 4) + 1 +
		        field.Name().size() + length;
	}
	return size;
}

void MessageFlattening::write(const BMessage& message, char* out)
{
	char* start = out;
	put32(out, kMagic);
	put32(out, 0); // checksum, filled in below
	put32(out, static_cast<uint32>(flattened_size(message)));
	put32(out, message.what);
	put8(out, kMessageValid);

	// The checksum covers offset 8 to the end of the header: whole 4-byte
	// groups read big-endian, plus the leftover bytes joined big-endian.
	uint32 checksum = 0;
	const unsigned char* sum_bytes = reinterpret_cast<const unsigned char*>(start + 8);
	size_t sum_length = kHeaderSize - 8;
	size_t i = 0;
	for (; i + 4 <= sum_length; i += 4) {
		checksum += (uint32(sum_bytes[i]) << 24) | (uint32(sum_bytes[i + 1]) << 16) |
		            (uint32(sum_bytes[i + 2]) << 8) | uint32(sum_bytes[i + 3]);
	}
	uint32 rest = 0;
	for (; i < sum_length; i++)
		rest = (rest << 8) | sum_bytes[i];
	checksum += rest;
	std::memcpy(start + 4, &checksum, 4);

	for (const BMessage::Field& field : message.fFields) {
		size_t length = 0;
		if (field.fFixedSize) {
			field.FixedBytes(&length);
		} else {
			for (int32 item = 0; item < field.fCount; item++) {
				size_t item_size = 0;
				field.ItemAt(item, &item_size);
				length += padded_item_size(item_size);
			}
		}
		bool single = field.fCount == 1;
		bool mini = field.fCount < 256 && length < 256;
		uint8 flags = kFieldValid;
		if (mini)
			flags |= kFieldMini;
		if (field.fFixedSize)
			flags |= kFieldFixedSize;
		if (single)
			flags |= kFieldSingleItem;
		put8(out, flags);
		put32(out, field.fType);
		if (!single) {
			if (mini)
				put8(out, static_cast<uint8>(field.fCount));
			else
				put32(out, static_cast<uint32>(field.fCount));
		}
		if (mini)
			put8(out, static_cast<uint8>(length));
		else
			put32(out, static_cast<uint32>(length));
		const std::string& name = field.Name();
		put8(out, static_cast<uint8>(name.size()));
		std::memcpy(out, name.data(), name.size());
		out += name.size();

		if (field.fFixedSize) {
			size_t bytes_size = 0;
			const char* bytes = field.FixedBytes(&bytes_size);
			if (bytes_size > 0)
				std::memcpy(out, bytes, bytes_size);
			out += bytes_size;
			continue;
		}
		for (int32 item = 0; item < field.fCount; item++) {
			size_t item_size = 0;
			const char* item_data = field.ItemAt(item, &item_size);
			size_t padded = padded_item_size(item_size);
			put32(out, static_cast<uint32>(item_size));
			if (item_size > 0)
				std::memcpy(out, item_data, item_size);
			std::memset(out + item_size, 0, padded - 4 - item_size);
			out += padded - 4;
		}
	}
	put8(out, 0);
}

status_t MessageFlattening::total_size(const char* prefix, size_t* size)
{
	uint32 magic = 0;
	std::memcpy(&magic, prefix, 4);
	bool swapped = false;
	if (magic == kMagic)
		swapped = false;
	else if (__builtin_bswap32(magic) == kMagic)
		swapped = true;
	else
		return B_BAD_VALUE;
	uint32 total = 0;
	std::memcpy(&total, prefix + 8, 4);
	*size = swapped ? __builtin_bswap32(total) : total;
	return B_OK;
}

status_t MessageFlattening::read(const char* buffer, size_t length, BMessage* out, int depth_left)
{
	if (buffer == nullptr || depth_left < 0 || length < kHeaderSize + 1)
		return B_BAD_VALUE;
	size_t total = 0;
	if (total_size(buffer, &total) != B_OK)
		return B_BAD_VALUE;
	if (total < kHeaderSize + 1 || total > length)
		return B_BAD_VALUE;
	uint32 magic = 0;
	std::memcpy(&magic, buffer, 4);
	Reader in(buffer, total, magic != kMagic);

	try {
		in.get32(); // magic
		in.get32(); // checksum: never checked, writers disagree on it
		in.get32(); // total size
		uint32 what = in.get32();
		uint8 flags = in.get8();
		if (flags & kMessageHasTarget)
			in.bytes(4);
		if (flags & kMessageHasReply)
			in.bytes(16);

		std::vector<BMessage::Field> fields;
		std::unordered_map<std::string, size_t> index_of;
		bool swapped = magic != kMagic;
		while (true) {
			uint8 field_flags = in.get8();
			if (!in.ok())
				return B_BAD_VALUE;
			if (!(field_flags & kFieldValid))
				break;
			bool mini = field_flags & kFieldMini;
			bool fixed = field_flags & kFieldFixedSize;
			type_code type = in.get32();
			uint32 count = 1;
			if (!(field_flags & kFieldSingleItem))
				count = mini ? in.get8() : in.get32();
			uint32 data_length = mini ? in.get8() : in.get32();
			uint8 name_length = in.get8();
			const char* name = in.bytes(name_length);
			const char* data = in.bytes(data_length);
			if (!in.ok() || count == 0 || count > uint32(INT32_MAX) || name_length == 0 ||
			    std::memchr(name, 0, name_length) != nullptr || type == B_ANY_TYPE)
				return B_BAD_VALUE;

			BMessage::Field field = BMessage::Field::Named(name, name_length);
			field.fType = type;
			field.fFixedSize = fixed;
			field.fItemSize = 0;
			field.fCount = static_cast<int32>(count);
			// Variable string items are each checked below.
			field.fPlainStrings = type == B_STRING_TYPE && !fixed;
			BMessage::Items& items_of_field = field.Own();
			size_t known = MessageFlattening::known_item_size(type);
			if (fixed) {
				// Nested messages are variable items, each checked below.
				if (data_length == 0 || data_length % count != 0 || type == B_MESSAGE_TYPE)
					return B_BAD_VALUE;
				field.fItemSize = data_length / count;
				if (known != 0 && field.fItemSize != known)
					return B_BAD_VALUE;
				items_of_field.fData.assign(data, data + data_length);
				if (swapped)
					swap_fixed_items(type, items_of_field.fData);
			} else {
				// Every variable item takes at least 8 bytes, which bounds
				// the count before anything is allocated for it.
				if (known != 0 || count > data_length / 8)
					return B_BAD_VALUE;
				Reader items(data, data_length, swapped);
				items_of_field.fOffsets.reserve(count);
				for (uint32 i = 0; i < count; i++) {
					uint32 item_size = items.get32();
					if (!items.ok() || item_size > items.remaining())
						return B_BAD_VALUE;
					const char* item = items.bytes(item_size);
					size_t padding = padded_item_size(item_size) - 4 - item_size;
					if (items.bytes(padding) == nullptr)
						return B_BAD_VALUE;
					std::vector<char>& bytes = items_of_field.fData;
					items_of_field.fOffsets.push_back(bytes.size());
					if (type == B_MESSAGE_TYPE) {
						BMessage nested;
						status_t status = read(item, item_size, &nested, depth_left - 1);
						if (status != B_OK)
							return status;
						size_t size = flattened_size(nested);
						size_t at = bytes.size();
						bytes.resize(at + size);
						write(nested, bytes.data() + at);
						continue;
					}
					if (field.fPlainStrings)
						field.fPlainStrings = plain_string(item, item_size);
					size_t at = bytes.size();
					bytes.insert(bytes.end(), item, item + item_size);
					if (swapped && type == B_REF_TYPE && item_size >= 12) {
						swap_bytes(bytes.data() + at, 4);
						swap_bytes(bytes.data() + at + 4, 8);
					}
				}
				if (items.remaining() != 0)
					return B_BAD_VALUE;
			}

			auto found = index_of.find(field.Name());
			if (found == index_of.end()) {
				index_of.emplace(field.Name(), fields.size());
				fields.push_back(std::move(field));
				continue;
			}
			// A name seen before: its items join the earlier field when the
			// two agree on the kind of item.
			BMessage::Field& earlier = fields[found->second];
			if (earlier.fType != field.fType || earlier.fFixedSize != field.fFixedSize ||
			    earlier.fItemSize != field.fItemSize ||
			    uint64(earlier.fCount) + uint64(field.fCount) > uint64(INT32_MAX))
				return B_BAD_VALUE;
			BMessage::Items& joined = earlier.Own();
			size_t base = joined.fData.size();
			joined.fData.insert(joined.fData.end(), items_of_field.fData.begin(),
			                    items_of_field.fData.end());
			for (size_t offset : items_of_field.fOffsets)
				joined.fOffsets.push_back(base + offset);
			earlier.fCount += field.fCount;
			earlier.fPlainStrings = earlier.fPlainStrings && field.fPlainStrings;
		}
		out->what = what;
		out->fFields = std::move(fields);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

} // namespace wellkit
