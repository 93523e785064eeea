// BString: a growable byte string that always keeps a terminating NUL after
// its bytes. Built from a length it may hold any bytes except NUL.
// A BString is a plain value: one thread at a time may use one object.
// A text of up to kInlineLength bytes is kept in the object itself, so
// setting one costs no allocation. When memory runs out, a change leaves
// the string as it was.
#ifndef _STRING_H_PLATFORM
#define _STRING_H_PLATFORM

#include <SupportDefs.h>

#include <cstring>

class BString {
public:
	BString();
	// A NULL string makes an empty BString.
	BString(const char* string);
	// At most maxLength bytes of string, stopping at the first NUL.
	BString(const char* string, int32 maxLength);
	BString(const BString& other);
	~BString();

	BString& operator=(const BString& other);
	BString& operator=(const char* string);

	// Never NULL; the text is valid until the string changes or goes.
	const char* String() const;
	// Length in bytes, without the terminating NUL.
	int32 Length() const;

	// Cuts the string to newLength bytes; a longer or negative length
	// leaves it as it is (negative: empties it). lazy keeps the memory.
	BString& Truncate(int32 newLength, bool lazy = true);

	BString& SetTo(const char* string);
	// At most length bytes of string, stopping at the first NUL.
	BString& SetTo(const char* string, int32 length);

	BString& Prepend(const char* string);
	BString& Prepend(const BString& string);
	BString& Append(const char* string);
	BString& Append(const BString& string);
	BString& operator+=(const char* string);
	BString& operator+=(const BString& string);
	BString& operator+=(char c);

	// Exact byte comparison; NULL compares as the empty string.
	bool operator==(const BString& other) const;
	bool operator!=(const BString& other) const;
	bool operator==(const char* string) const;
	bool operator!=(const char* string) const;
	bool operator<(const BString& other) const;

	static const int32 kInlineLength = 63;

private:
	// BMessage copies a string item it knows holds no NUL with its length.
	friend class BMessage;

	// Sets the string to length bytes that hold no NUL (they may be this
	// string's own). Inline for the common case of a text that fits.
	BString& _Assign(const char* bytes, size_t length)
	{
		if (length > size_t(fCapacity))
			return _AssignGrowing(bytes, length);
		std::memmove(fPrivateData, bytes, length);
		fPrivateData[length] = '\0';
		fLength = int32(length);
		return *this;
	}
	// _Assign of a text longer than the capacity: into a new block.
	BString& _AssignGrowing(const char* bytes, size_t length);
	// Puts length bytes at offset at, moving the bytes from there on
	// behind them.
	BString& _Insert(size_t at, const char* bytes, size_t length);
	bool _OnHeap() const { return fPrivateData != fInline; }

	// fInline or a heap block of fCapacity + 1 bytes; always fLength
	// bytes and a NUL.
	char* fPrivateData;
	int32 fLength;
	int32 fCapacity;
	char fInline[kInlineLength + 1];
};

bool operator==(const char* string, const BString& other);
bool operator!=(const char* string, const BString& other);

#endif
