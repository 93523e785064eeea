// BMessage: a command code and named, typed fields, each an ordered list of
// items; the unit that controls, windows, the clipboard and the settings file
// exchange. Flattens to and from the platform's classic byte layout.
//
// Threads: a message is a plain value. Any thread may use a message it owns;
// one message must not be used by two threads at once without a lock (the
// clipboard's data message is guarded by the clipboard's lock).
#ifndef _MESSAGE_H
#define _MESSAGE_H

#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

class BDataIO;
class BString;
struct entry_ref;

namespace wellkit {
class DumpText;
class MessageFlattening;
} // namespace wellkit

class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 what);
	// A copy is independent of the source: changing either never shows in
	// the other. It shares the items' bytes with the source until one of
	// them changes a field (copy on write), so a copy costs a little for
	// each field, whatever its items hold.
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	BMessage(BMessage&& other) noexcept;
	BMessage& operator=(BMessage&& other) noexcept;
	virtual ~BMessage();

	// Adding. An item goes behind the field's last item; a missing field is
	// made behind the message's last field. Failures leave the message as it
	// was: B_BAD_VALUE for a NULL or empty name, a name longer than 255 bytes,
	// a NULL string or data pointer, a negative size, or a size that does not
	// fit the field; B_BAD_TYPE when the field exists with another type.
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const BString& string);
	status_t AddInt32(const char* name, int32 value);
	status_t AddBool(const char* name, bool value);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	// A ref whose device number does not fit 32 bits, or that has no name,
	// is refused with B_BAD_VALUE: the flattened form has no room for it.
	status_t AddRef(const char* name, const entry_ref* ref);
	// Stores the message flattened; FindMessage gives back a copy.
	status_t AddMessage(const char* name, const BMessage* message);
	// Adds numBytes bytes as one item (count is accepted for compatibility
	// and only checked to be positive). Items of the known fixed types
	// (B_INT32_TYPE, B_BOOL_TYPE, B_POINT_TYPE, B_RECT_TYPE) must have their
	// type's size and be fixed-size; a B_MESSAGE_TYPE item must be a valid
	// flattened message. B_ANY_TYPE is not a type an item can have.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	                 bool isFixedSize = true, int32 count = 1);

	// Finding. Results: B_OK; B_BAD_VALUE for a NULL name or output;
	// B_NAME_NOT_FOUND when there is no such field; B_BAD_TYPE when the field
	// has another type; B_BAD_INDEX when the field has no such item;
	// B_BAD_VALUE when the item is malformed (a string without its NUL, a ref
	// too short). On any failure the outputs are left untouched.
	// A string pointer stays valid until the message next changes.
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	// The item's bytes as stored (a string with its NUL, a ref or a message
	// in its flattened form), valid until the message next changes.
	// B_ANY_TYPE matches a field of any type.
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
	                  ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;

	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasData(const char* name, type_code type, int32 index = 0) const;

	// B_OK with the field's type and item count (either output may be
	// NULL); B_NAME_NOT_FOUND (or B_BAD_VALUE for a NULL name) otherwise,
	// and then the outputs are untouched.
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
	// The index-th field of the given type (B_ANY_TYPE: of any type), in
	// field order. The name stays valid until the message next changes.
	// B_BAD_TYPE when no field has that type, B_BAD_INDEX when index is out
	// of range; outputs untouched on failure.
	status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	                 int32* countFound = NULL) const;
	// Number of fields of the type (B_ANY_TYPE: all fields).
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;

	// Removes the whole field: B_OK, or B_NAME_NOT_FOUND.
	status_t RemoveName(const char* name);
	// Removes one item; the later items move down by one and the field goes
	// with its last item. B_NAME_NOT_FOUND, or B_BAD_INDEX for no such item.
	// Removing item 0 moves no bytes and allocates nothing.
	status_t RemoveData(const char* name, int32 index = 0);
	// Removes every field; `what` stays.
	status_t MakeEmpty();

	// The classic flattened form, written in this machine's byte order.
	ssize_t FlattenedSize() const;
	// B_BAD_VALUE for a NULL buffer, B_NO_MEMORY when size is too small.
	status_t Flatten(char* buffer, ssize_t size) const;
	// Writes the whole flattened message; *size (if given) receives the
	// bytes written. A stream error's status is returned as is; a stream
	// that stops taking bytes gives B_ERROR.
	status_t Flatten(BDataIO* stream, ssize_t* size = NULL) const;

	// Replacing the message with a flattened one. Both byte orders are read;
	// the checksum is not checked. Truncated, oversized, corrupt or other
	// forms (magic 'FOB2', '1FMH') fail with B_BAD_VALUE (B_NO_MEMORY when
	// memory runs out) and leave the message empty: what 0, no fields.
	//
	// Trusts the size stored in the header: the buffer must hold that many
	// bytes. Use the bounded form for data from outside.
	status_t Unflatten(const char* flatBuffer);
	// Reads at most length bytes of buffer.
	status_t Unflatten(const char* buffer, size_t length);
	// Reads the header, then exactly the size it announces (at most
	// kMaxFlattenedSize bytes). A stream error's status is returned as is.
	status_t Unflatten(BDataIO* stream);

	// Dumps the code and every field on standard output, through stdio's
	// buffer and in one piece (other threads' output does not cut into
	// it). Standard output is not flushed: that is left to exit or to a
	// caller that needs the text out sooner.
	void PrintToStream() const;

	// The largest flattened message Unflatten accepts, and the deepest
	// nesting of messages inside messages.
	static const size_t kMaxFlattenedSize = 64 * 1024 * 1024;
	static const int32 kMaxNestingDepth = 64;

private:
	// A field's name and its items, back to back: the storage that copies
	// of a message share, so that a copy of a field copies neither its name
	// nor its items. fOffsets (variable-size fields only): where each item
	// starts in fData; an item ends where the next starts (the last at
	// fData's end).
	struct Items {
		std::string fName;
		std::vector<char> fData;
		std::vector<size_t> fOffsets;
	};

	struct Field {
		type_code fType;
		// The name's length, kept here so that a lookup compares lengths
		// without reaching into fItems.
		uint32 fNameLength = 0;
		bool fFixedSize;
		// B_STRING_TYPE fields: whether every item is known to hold its
		// only NUL as its last byte (each item added here was checked), so
		// that a string found is copied with its length as is. False says
		// nothing: the items are then searched for their first NUL.
		bool fPlainStrings = false;
		// Whether fItems may be held by another message too (set by a copy
		// on both sides): then it is never changed, but replaced by a copy
		// of the field's own items first.
		mutable bool fShared = false;
		// Fixed-size fields: the item size; variable ones: 0.
		size_t fItemSize;
		// The field's items are fItems' items fFirst to fFirst + fCount - 1:
		// removing the front item only moves fFirst. Never null once the
		// field is made (Named).
		std::shared_ptr<Items> fItems;
		int32 fFirst = 0;
		int32 fCount = 0;

		// A field named name with no items yet; may throw std::bad_alloc.
		static Field Named(const char* name, size_t length);
		const std::string& Name() const { return fItems->fName; }
		const char* ItemAt(int32 index, size_t* size) const;
		// The bytes of every item of a fixed-size field.
		const char* FixedBytes(size_t* size) const;
		// fItems, made the field's own and holding no removed items, for a
		// change. May throw std::bad_alloc, leaving the field as it was.
		Items& Own();
	};

	friend class wellkit::MessageFlattening;
	// Its Lock hands the holder the committed contents, which are already
	// in the data message when the holder changed nothing (_IsCopyOf).
	friend class BClipboard;

	Field* _FindField(const char* name);
	const Field* _FindField(const char* name) const;
	// The index-th item of the field named name, which must have the type
	// (any for B_ANY_TYPE); *found (when given) receives its field.
	status_t _FindItem(const char* name, type_code type, int32 index, const char** data,
	                   size_t* size, const Field** found = nullptr) const;
	// The item found as _FindItem finds it, handed to decode(data, size),
	// whose status is returned; _FindItem's failure otherwise.
	template <typename Decode>
	status_t _FindWith(const char* name, type_code type, int32 index, Decode decode) const;
	// The item of a fixed-size type (int32, bool, BPoint, BRect) decoded
	// into *value; the results of the Find methods.
	template <typename Value>
	status_t _FindFixed(const char* name, int32 index, Value* value) const;
	status_t _AddItem(const char* name, type_code type, const void* data, size_t size,
	                  bool fixedSize);
	// RemoveData's work but for removing the front item of several: the
	// field's last item goes with its field, any other is cut out of the
	// field's own copy of its items.
	status_t _RemoveItem(Field* field, int32 index);
	void _PrintTo(wellkit::DumpText* out, int depth) const;
	// Equal code and fields, item for item.
	bool _SameAs(const BMessage& other) const;
	// Whether this message is other's copy, unchanged since: equal code
	// and the same fields holding the same shared items. Never compares
	// bytes, so false does not mean the two differ.
	bool _IsCopyOf(const BMessage& other) const;
	// Marks every field's items as shared (see Field::fShared).
	void _MarkShared() const;

	std::vector<Field> fFields;
};

#endif
