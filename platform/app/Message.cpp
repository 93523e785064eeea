// BMessage: fields in insertion order, each holding its items back to back
// in one buffer that copies of the message share until one of them changes
// the field, so that copying a message costs a little per field, and
// removing the front item only moves the field's start past it.
#include <Message.h>

#include "MessageFlattening.h"

#include <FaultInjection.h>
#include <SameBytes.h>

#include <DataIO.h>
#include <Entry.h>
#include <String.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using wellkit::MessageFlattening;

namespace {

const size_t kMaxNameLength = 255;
// Items are stored with a 32-bit size word when flattened.
const size_t kMaxItemSize = UINT32_MAX - 8;

bool valid_name(const char* name)
{
	return name != nullptr && name[0] != '\0' && std::strlen(name) <= kMaxNameLength;
}

// Makes room for more elements behind the vector's end, at least doubling
// its capacity when it has to grow. May throw std::bad_alloc.
template <typename T> void reserve_for(std::vector<T>* items, size_t more)
{
	size_t needed = items->size() + more;
	if (needed <= items->capacity())
		return;
	try {
		items->reserve(std::max(needed, items->capacity() * 2));
	} catch (const std::bad_alloc&) {
		items->reserve(needed);
	}
}

// How an item of each fixed-size type is stored: its type code and size,
// how a value becomes its bytes and how its bytes become the value.
template <typename Value> struct FixedItem;

template <> struct FixedItem<int32> {
	static constexpr type_code kType = B_INT32_TYPE;
	static constexpr size_t kSize = sizeof(int32);
	static void encode(int32 value, char* data) { std::memcpy(data, &value, sizeof(value)); }
	static void decode(const char* data, int32* value) { std::memcpy(value, data, sizeof(*value)); }
};

template <> struct FixedItem<bool> {
	static constexpr type_code kType = B_BOOL_TYPE;
	static constexpr size_t kSize = 1;
	static void encode(bool value, char* data) { *data = value ? 1 : 0; }
	// Any byte but 0 is true, as the platform reads it.
	static void decode(const char* data, bool* value) { *value = *data != 0; }
};

template <> struct FixedItem<BPoint> {
	static constexpr type_code kType = B_POINT_TYPE;
	static constexpr size_t kSize = 2 * sizeof(float);
	static void encode(BPoint point, char* data)
	{
		const float values[2] = {point.x, point.y};
		std::memcpy(data, values, sizeof(values));
	}
	static void decode(const char* data, BPoint* point)
	{
		float values[2];
		std::memcpy(values, data, sizeof(values));
		point->Set(values[0], values[1]);
	}
};

template <> struct FixedItem<BRect> {
	static constexpr type_code kType = B_RECT_TYPE;
	static constexpr size_t kSize = 4 * sizeof(float);
	static void encode(BRect rect, char* data)
	{
		const float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
		std::memcpy(data, values, sizeof(values));
	}
	static void decode(const char* data, BRect* rect)
	{
		float values[4];
		std::memcpy(values, data, sizeof(values));
		rect->Set(values[0], values[1], values[2], values[3]);
	}
};

// How far a string item's text may reach: size - 1 when the item ends in
// its NUL, else up to the NUL a flattened message put earlier; false when
// it holds none.
bool string_item_bound(const char* data, size_t size, size_t* bound)
{
	if (size == 0)
		return false;
	if (data[size - 1] == '\0') {
		*bound = size - 1;
		return true;
	}
	const void* end = std::memchr(data, '\0', size);
	if (end == nullptr)
		return false;
	*bound = size_t(static_cast<const char*>(end) - data);
	return true;
}

} // namespace

const char* BMessage::Field::ItemAt(int32 index, size_t* size) const
{
	// fItems holds exactly items 0 to fFirst + fCount - 1.
	const Items& items = *fItems;
	const size_t at = size_t(fFirst) + size_t(index);
	if (fFixedSize) {
		*size = fItemSize;
		return items.fData.data() + at * fItemSize;
	}
	size_t start = items.fOffsets[at];
	size_t end = at + 1 < items.fOffsets.size() ? items.fOffsets[at + 1] : items.fData.size();
	*size = end - start;
	return items.fData.data() + start;
}

const char* BMessage::Field::FixedBytes(size_t* size) const
{
	*size = size_t(fCount) * fItemSize;
	return fItems->fData.data() + size_t(fFirst) * fItemSize;
}

BMessage::Field BMessage::Field::Named(const char* name, size_t length)
{
	Field field;
	field.fItems = std::make_shared<Items>();
	field.fItems->fName.assign(name, length);
	field.fNameLength = uint32(length);
	return field;
}

BMessage::Items& BMessage::Field::Own()
{
	// Removed items are dropped once they outnumber the live ones, so
	// that a field used as a queue stays as large as what it holds, at a
	// cost that is constant per removal on average.
	if (!fShared && fFirst <= fCount)
		return *fItems;
	const Items& old = *fItems;
	const size_t base = fFixedSize ? size_t(fFirst) * fItemSize
	                               : (size_t(fFirst) < old.fOffsets.size() ? old.fOffsets[fFirst]
	                                                                       : old.fData.size());
	if (!fShared) {
		Items& items = *fItems;
		items.fData.erase(items.fData.begin(), items.fData.begin() + long(base));
		if (!fFixedSize) {
			items.fOffsets.erase(items.fOffsets.begin(), items.fOffsets.begin() + fFirst);
			for (size_t& offset : items.fOffsets)
				offset -= base;
		}
		fFirst = 0;
		return items;
	}
	auto fresh = std::make_shared<Items>();
	fresh->fName = old.fName;
	fresh->fData.assign(old.fData.begin() + long(base), old.fData.end());
	if (!fFixedSize) {
		fresh->fOffsets.reserve(size_t(fCount));
		for (size_t i = size_t(fFirst); i < old.fOffsets.size(); i++)
			fresh->fOffsets.push_back(old.fOffsets[i] - base);
	}
	fItems = std::move(fresh);
	fFirst = 0;
	fShared = false;
	return *fItems;
}

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 command) : what(command) {}

BMessage::BMessage(const BMessage& other) : what(other.what), fFields(other.fFields)
{
	// Both now hold the same items: neither may change them in place.
	other._MarkShared();
	_MarkShared();
}

BMessage& BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		fFields = other.fFields;
		what = other.what;
		other._MarkShared();
		_MarkShared();
	}
	return *this;
}

BMessage::BMessage(BMessage&& other) noexcept : what(other.what), fFields(std::move(other.fFields))
{
	other.fFields.clear();
}

BMessage& BMessage::operator=(BMessage&& other) noexcept
{
	if (this != &other) {
		what = other.what;
		fFields = std::move(other.fFields);
		other.fFields.clear();
	}
	return *this;
}

bool BMessage::_IsCopyOf(const BMessage& other) const
{
	if (what != other.what || fFields.size() != other.fFields.size())
		return false;
	// Fields that hold the same items came from one field by copying; a
	// field's name, type and kind never change, and shared items are
	// never changed in place.
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& a = fFields[i];
		const Field& b = other.fFields[i];
		if (a.fItems != b.fItems || a.fFirst != b.fFirst || a.fCount != b.fCount)
			return false;
	}
	return true;
}

void BMessage::_MarkShared() const
{
	for (const Field& field : fFields)
		field.fShared = true;
}

BMessage::~BMessage() = default;

__attribute__((always_inline)) inline BMessage::Field* BMessage::_FindField(const char* name)
{
	if (name == nullptr)
		return nullptr;
	// Lengths first, from the field itself: most fields differ in length,
	// and only a name of the same length is compared byte for byte.
	const size_t length = std::strlen(name);
	for (Field& field : fFields) {
		if (field.fNameLength == length && wellkit::same_bytes(field.Name().data(), name, length))
			return &field;
	}
	return nullptr;
}

__attribute__((always_inline)) inline const BMessage::Field*
BMessage::_FindField(const char* name) const
{
	return const_cast<BMessage*>(this)->_FindField(name);
}

status_t BMessage::_AddItem(const char* name, type_code type, const void* data, size_t size,
                            bool fixedSize)
{
	if (!valid_name(name) || (data == nullptr && size > 0) || type == B_ANY_TYPE ||
	    size > kMaxItemSize)
		return B_BAD_VALUE;
	size_t known = MessageFlattening::known_item_size(type);
	if (known != 0 && (!fixedSize || size != known))
		return B_BAD_VALUE;
	if (fixedSize && size == 0)
		return B_BAD_VALUE;

	Field* field = _FindField(name);
	if (field != nullptr) {
		if (field->fType != type)
			return B_BAD_TYPE;
		if (field->fFixedSize != fixedSize || (fixedSize && field->fItemSize != size))
			return B_BAD_VALUE;
		if (field->fCount == INT32_MAX)
			return B_NO_MEMORY;
	}
	try {
		if (field == nullptr) {
			Field fresh = Field::Named(name, std::strlen(name));
			fresh.fType = type;
			fresh.fFixedSize = fixedSize;
			fresh.fItemSize = fixedSize ? size : 0;
			fresh.fCount = 0;
			fFields.push_back(std::move(fresh));
			field = &fFields.back();
		}
		// Reserve first so that nothing below can fail halfway; capacity
		// grows by doubling, so that adding n items copies O(n) bytes.
		Items& items = field->Own();
		reserve_for(&items.fData, size);
		if (!fixedSize)
			reserve_for(&items.fOffsets, 1);
	} catch (const std::bad_alloc&) {
		if (field != nullptr && field->fCount == 0)
			fFields.pop_back();
		return B_NO_MEMORY;
	}
	Items& items = *field->fItems;
	if (!fixedSize)
		items.fOffsets.push_back(items.fData.size());
	const char* bytes = static_cast<const char*>(data);
	items.fData.insert(items.fData.end(), bytes, bytes + size);
	if (type == B_STRING_TYPE)
		field->fPlainStrings = (field->fCount == 0 || field->fPlainStrings) &&
		                       MessageFlattening::plain_string(bytes, size);
	field->fCount++;
	return B_OK;
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	if (wellkit::fault_should_fail("message.add_string"))
		return B_NO_MEMORY;
	return _AddItem(name, B_STRING_TYPE, string, std::strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
	return AddString(name, string.String());
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr || ref->name == nullptr || uint64(ref->device) > UINT32_MAX)
		return B_BAD_VALUE;
	const size_t name_length = std::strlen(ref->name);
	const size_t size = MessageFlattening::kRefHeaderSize + name_length + 1;
	// The item is put together on the stack unless its name is long, so
	// that a selection of many files allocates only for the message.
	char on_stack[MessageFlattening::kRefHeaderSize + 128];
	std::vector<char> on_heap;
	char* item = on_stack;
	if (size > sizeof(on_stack)) {
		try {
			on_heap.resize(size);
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
		item = on_heap.data();
	}
	uint32 device = static_cast<uint32>(ref->device);
	uint64 directory = static_cast<uint64>(ref->directory);
	std::memcpy(item, &device, 4);
	std::memcpy(item + 4, &directory, 8);
	std::memcpy(item + MessageFlattening::kRefHeaderSize, ref->name, name_length + 1);
	return _AddItem(name, B_REF_TYPE, item, size, false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::vector<char> flat;
	try {
		flat.resize(MessageFlattening::flattened_size(*message));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	MessageFlattening::write(*message, flat.data());
	return _AddItem(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
	if (numBytes < 0 || count <= 0)
		return B_BAD_VALUE;
	if (type == B_MESSAGE_TYPE) {
		// Checked now so that a flattened copy of this message always
		// unflattens again.
		BMessage nested;
		if (data == nullptr || isFixedSize ||
		    MessageFlattening::read(static_cast<const char*>(data), size_t(numBytes), &nested,
		                            kMaxNestingDepth - 1) != B_OK)
			return B_BAD_VALUE;
	}
	return _AddItem(name, type, data, size_t(numBytes), isFixedSize);
}

// Inlined into each caller, as _FindField is: a lookup is most of the
// cost of a Find.
__attribute__((always_inline)) inline status_t BMessage::_FindItem(const char* name, type_code type,
                                                                   int32 index, const char** data,
                                                                   size_t* size,
                                                                   const Field** found) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->fType != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->fCount)
		return B_BAD_INDEX;
	*data = field->ItemAt(index, size);
	if (found != nullptr)
		*found = field;
	return B_OK;
}

template <typename Decode>
status_t BMessage::_FindWith(const char* name, type_code type, int32 index, Decode decode) const
{
	const char* data = nullptr;
	size_t size = 0;
	const status_t status = _FindItem(name, type, index, &data, &size);
	return status == B_OK ? decode(data, size) : status;
}

template <typename Value>
status_t BMessage::_FindFixed(const char* name, int32 index, Value* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	return _FindWith(name, FixedItem<Value>::kType, index,
	                 [value](const char* data, size_t) -> status_t {
		                 FixedItem<Value>::decode(data, value);
		                 return B_OK;
	                 });
}

// The calls of each fixed-size type, all alike but for the type: adding a
// value, finding the first or the index-th, and asking for one.
#define WELLKIT_FIXED_TYPE_CALLS(Name, Value)                                                      \
	status_t BMessage::Add##Name(const char* name, Value value)                                    \
	{                                                                                              \
		char data[FixedItem<Value>::kSize];                                                        \
		FixedItem<Value>::encode(value, data);                                                     \
		return _AddItem(name, FixedItem<Value>::kType, data, sizeof(data), true);                  \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, Value* value) const                            \
	{                                                                                              \
		return _FindFixed(name, 0, value);                                                         \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, int32 index, Value* value) const               \
	{                                                                                              \
		return _FindFixed(name, index, value);                                                     \
	}                                                                                              \
	bool BMessage::Has##Name(const char* name, int32 index) const                                  \
	{                                                                                              \
		return HasData(name, FixedItem<Value>::kType, index);                                      \
	}

WELLKIT_FIXED_TYPE_CALLS(Int32, int32)
WELLKIT_FIXED_TYPE_CALLS(Bool, bool)
WELLKIT_FIXED_TYPE_CALLS(Point, BPoint)
WELLKIT_FIXED_TYPE_CALLS(Rect, BRect)

#undef WELLKIT_FIXED_TYPE_CALLS

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return _FindWith(name, B_STRING_TYPE, index,
	                 [string](const char* data, size_t size) -> status_t {
		                 size_t bound = 0;
		                 if (!string_item_bound(data, size, &bound))
			                 return B_BAD_VALUE;
		                 *string = data;
		                 return B_OK;
	                 });
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const Field* field = nullptr;
	const char* data = nullptr;
	size_t size = 0;
	const status_t status = _FindItem(name, B_STRING_TYPE, index, &data, &size, &field);
	if (status != B_OK)
		return status;
	// Items that hold no NUL but their last byte are copied with their
	// length, unsearched.
	if (field->fPlainStrings && size <= size_t(INT32_MAX)) {
		string->_Assign(data, size - 1);
		return B_OK;
	}
	// SetTo stops at the first NUL within the bound, so an item that ends
	// in its NUL is searched once, by SetTo itself.
	size_t bound = 0;
	if (!string_item_bound(data, size, &bound))
		return B_BAD_VALUE;
	string->SetTo(data, int32(bound));
	return B_OK;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	return _FindWith(name, B_REF_TYPE, index, [ref](const char* data, size_t size) -> status_t {
		// The name must end within the item: at its last byte, as every
		// ref added here does, or earlier.
		if (size <= MessageFlattening::kRefHeaderSize ||
		    (data[size - 1] != '\0' &&
		     std::memchr(data + MessageFlattening::kRefHeaderSize, '\0',
		                 size - MessageFlattening::kRefHeaderSize) == nullptr))
			return B_BAD_VALUE;
		uint32 device = 0;
		uint64 directory = 0;
		std::memcpy(&device, data, 4);
		std::memcpy(&directory, data + 4, 8);
		// The name first: when it cannot be copied, *ref is left as it was.
		const status_t status = ref->set_name(data + MessageFlattening::kRefHeaderSize);
		if (status != B_OK)
			return status;
		ref->device = static_cast<dev_t>(device);
		ref->directory = static_cast<ino_t>(directory);
		return B_OK;
	});
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	return _FindWith(
	    name, B_MESSAGE_TYPE, index, [message](const char* data, size_t size) -> status_t {
		    BMessage found;
		    const status_t status = MessageFlattening::read(data, size, &found, kMaxNestingDepth);
		    if (status == B_OK)
			    *message = std::move(found);
		    return status;
	    });
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
	if (data == nullptr || numBytes == nullptr)
		return B_BAD_VALUE;
	return _FindWith(name, type, index,
	                 [data, numBytes](const char* item, size_t size) -> status_t {
		                 *data = item;
		                 *numBytes = static_cast<ssize_t>(size);
		                 return B_OK;
	                 });
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

bool BMessage::HasString(const char* name, int32 index) const
{
	const char* string = nullptr;
	return FindString(name, index, &string) == B_OK;
}

bool BMessage::HasRef(const char* name, int32 index) const
{
	return HasData(name, B_REF_TYPE, index);
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const char* data = nullptr;
	size_t size = 0;
	return _FindItem(name, type, index, &data, &size) == B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->fType;
	if (countFound != nullptr)
		*countFound = field->fCount;
	return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const
{
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (type != B_ANY_TYPE && field.fType != type)
			continue;
		if (seen++ != index)
			continue;
		if (nameFound != nullptr)
			*nameFound = const_cast<char*>(field.Name().c_str());
		if (typeFound != nullptr)
			*typeFound = field.fType;
		if (countFound != nullptr)
			*countFound = field.fCount;
		return B_OK;
	}
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fFields) {
		if (type == B_ANY_TYPE || field.fType == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	fFields.erase(fFields.begin() + (field - fFields.data()));
	return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (index < 0 || index >= field->fCount)
		return B_BAD_INDEX;
	if (index == 0 && field->fCount > 1) {
		// The items stay where they are, shared or not; the field starts
		// one later.
		field->fFirst++;
		field->fCount--;
		return B_OK;
	}
	return _RemoveItem(field, index);
}

// Kept out of RemoveData, so that its common case saves few registers.
__attribute__((noinline)) status_t BMessage::_RemoveItem(Field* field, int32 index)
{
	if (field->fCount == 1) {
		fFields.erase(fFields.begin() + (field - fFields.data()));
		return B_OK;
	}
	try {
		(void)field->Own();
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	Items& items = *field->fItems;
	size_t size = 0;
	const char* item = field->ItemAt(index, &size);
	size_t start = size_t(item - items.fData.data());
	items.fData.erase(items.fData.begin() + long(start), items.fData.begin() + long(start + size));
	if (!field->fFixedSize) {
		const size_t at = size_t(field->fFirst) + size_t(index);
		items.fOffsets.erase(items.fOffsets.begin() + long(at));
		for (size_t i = at; i < items.fOffsets.size(); i++)
			items.fOffsets[i] -= size;
	}
	field->fCount--;
	return B_OK;
}

status_t BMessage::MakeEmpty()
{
	fFields.clear();
	return B_OK;
}

ssize_t BMessage::FlattenedSize() const
{
	return static_cast<ssize_t>(MessageFlattening::flattened_size(*this));
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	size_t needed = MessageFlattening::flattened_size(*this);
	if (needed > UINT32_MAX)
		return B_BAD_VALUE;
	if (size_t(size) < needed)
		return B_NO_MEMORY;
	MessageFlattening::write(*this, buffer);
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	size_t needed = MessageFlattening::flattened_size(*this);
	if (needed > UINT32_MAX)
		return B_BAD_VALUE;
	std::vector<char> flat;
	try {
		flat.resize(needed);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	MessageFlattening::write(*this, flat.data());
	size_t written = 0;
	status_t status = B_OK;
	while (written < flat.size()) {
		ssize_t result = stream->Write(flat.data() + written, flat.size() - written);
		if (result < 0) {
			status = static_cast<status_t>(result);
			break;
		}
		if (result == 0) {
			status = B_ERROR;
			break;
		}
		written += size_t(result);
	}
	if (size != nullptr)
		*size = static_cast<ssize_t>(written);
	return status;
}

status_t BMessage::Unflatten(const char* flatBuffer)
{
	if (flatBuffer == nullptr) {
		what = 0;
		MakeEmpty();
		return B_BAD_VALUE;
	}
	size_t total = 0;
	if (MessageFlattening::total_size(flatBuffer, &total) != B_OK)
		total = 0;
	return Unflatten(flatBuffer, total);
}

status_t BMessage::Unflatten(const char* buffer, size_t length)
{
	BMessage parsed;
	status_t status = MessageFlattening::read(buffer, length, &parsed, kMaxNestingDepth);
	if (status != B_OK) {
		what = 0;
		MakeEmpty();
		return status;
	}
	*this = std::move(parsed);
	return B_OK;
}

namespace {

// Reads up to size bytes, stopping early only at the stream's end. Returns
// the bytes read, or a negative status from the stream.
ssize_t read_fully(BDataIO* stream, char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t result = stream->Read(buffer + done, size - done);
		if (result < 0)
			return result;
		if (result == 0)
			break;
		done += size_t(result);
	}
	return static_cast<ssize_t>(done);
}

} // namespace

status_t BMessage::Unflatten(BDataIO* stream)
{
	what = 0;
	MakeEmpty();
	if (stream == nullptr)
		return B_BAD_VALUE;

	std::vector<char> flat;
	try {
		flat.resize(MessageFlattening::kPrefixSize);
		ssize_t got = read_fully(stream, flat.data(), flat.size());
		if (got < 0)
			return static_cast<status_t>(got);
		size_t total = 0;
		if (size_t(got) < flat.size() ||
		    MessageFlattening::total_size(flat.data(), &total) != B_OK ||
		    total < MessageFlattening::kPrefixSize || total > kMaxFlattenedSize)
			return B_BAD_VALUE;
		// Grows as the bytes arrive, so that a header announcing much more
		// than the stream holds costs no more memory than the stream.
		const size_t kChunk = 64 * 1024;
		while (flat.size() < total) {
			size_t at = flat.size();
			size_t want = std::min(kChunk, total - at);
			flat.resize(at + want);
			got = read_fully(stream, flat.data() + at, want);
			if (got < 0)
				return static_cast<status_t>(got);
			if (size_t(got) < want)
				return B_BAD_VALUE;
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return Unflatten(flat.data(), flat.size());
}
