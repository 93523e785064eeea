// BString: the bytes in the object itself while they fit, on the heap when
// they do not; the bytes never hold a NUL, so String() is always the whole
// text.
#include <String.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Length of string up to maxLength bytes, stopping at the first NUL.
size_t bounded_length(const char* string, int32 maxLength)
{
	if (string == NULL || maxLength <= 0)
		return 0;
	const void* nul = std::memchr(string, '\0', static_cast<size_t>(maxLength));
	return nul == NULL ? static_cast<size_t>(maxLength)
	                   : static_cast<size_t>(static_cast<const char*>(nul) - string);
}

const char* or_empty(const char* string)
{
	return string == NULL ? "" : string;
}

// The longest text a BString holds: its length is an int32.
const size_t kMaxLength = size_t(INT32_MAX) - 1;

} // namespace

BString::BString() : fPrivateData(fInline), fLength(0), fCapacity(kInlineLength)
{
	fInline[0] = '\0';
}

BString::BString(const char* string) : BString()
{
	SetTo(string);
}

BString::BString(const char* string, int32 maxLength) : BString()
{
	SetTo(string, maxLength);
}

BString::BString(const BString& other) : BString()
{
	_Assign(other.fPrivateData, size_t(other.fLength));
}

BString::~BString()
{
	if (_OnHeap())
		std::free(fPrivateData);
}

BString& BString::operator=(const BString& other)
{
	return _Assign(other.fPrivateData, size_t(other.fLength));
}

BString& BString::operator=(const char* string)
{
	return SetTo(string);
}

BString& BString::_AssignGrowing(const char* bytes, size_t length)
{
	// bytes cannot be this string's own: they are longer than it.
	if (length > kMaxLength)
		return *this;
	char* block = static_cast<char*>(std::malloc(length + 1));
	if (block == NULL)
		return *this;
	std::memcpy(block, bytes, length);
	if (_OnHeap())
		std::free(fPrivateData);
	fPrivateData = block;
	fCapacity = int32(length);
	fPrivateData[length] = '\0';
	fLength = int32(length);
	return *this;
}

BString& BString::_Insert(size_t at, const char* bytes, size_t length)
{
	if (length == 0)
		return *this;
	const size_t total = size_t(fLength) + length;
	const uintptr_t from = reinterpret_cast<uintptr_t>(bytes);
	const uintptr_t base = reinterpret_cast<uintptr_t>(fPrivateData);
	const bool own = from >= base && from <= base + uintptr_t(fLength);
	if (own || total > size_t(fCapacity)) {
		// Built in a new block, so that bytes of this string's own are
		// read before anything moves.
		if (total > kMaxLength)
			return *this;
		const size_t capacity = std::min(std::max(total, size_t(fCapacity) * 2), kMaxLength);
		char* block = static_cast<char*>(std::malloc(capacity + 1));
		if (block == NULL)
			return *this;
		std::memcpy(block, fPrivateData, at);
		std::memcpy(block + at, bytes, length);
		std::memcpy(block + at + length, fPrivateData + at, size_t(fLength) - at + 1);
		if (_OnHeap())
			std::free(fPrivateData);
		fPrivateData = block;
		fCapacity = int32(capacity);
	} else {
		std::memmove(fPrivateData + at + length, fPrivateData + at, size_t(fLength) - at + 1);
		std::memcpy(fPrivateData + at, bytes, length);
	}
	fLength = int32(total);
	return *this;
}

const char* BString::String() const
{
	return fPrivateData;
}

int32 BString::Length() const
{
	return fLength;
}

BString& BString::Truncate(int32 newLength, bool lazy)
{
	if (newLength < 0)
		newLength = 0;
	if (newLength >= fLength)
		return *this;
	fLength = newLength;
	fPrivateData[fLength] = '\0';
	if (!lazy && _OnHeap()) {
		if (newLength <= kInlineLength) {
			std::memcpy(fInline, fPrivateData, size_t(newLength) + 1);
			std::free(fPrivateData);
			fPrivateData = fInline;
			fCapacity = kInlineLength;
		} else if (char* block =
		               static_cast<char*>(std::realloc(fPrivateData, size_t(newLength) + 1))) {
			fPrivateData = block;
			fCapacity = newLength;
		}
	}
	return *this;
}

BString& BString::SetTo(const char* string)
{
	string = or_empty(string);
	return _Assign(string, std::strlen(string));
}

BString& BString::SetTo(const char* string, int32 length)
{
	return _Assign(or_empty(string), bounded_length(string, length));
}

BString& BString::Prepend(const char* string)
{
	string = or_empty(string);
	return _Insert(0, string, std::strlen(string));
}

BString& BString::Prepend(const BString& string)
{
	return _Insert(0, string.fPrivateData, size_t(string.fLength));
}

BString& BString::Append(const char* string)
{
	string = or_empty(string);
	return _Insert(size_t(fLength), string, std::strlen(string));
}

BString& BString::Append(const BString& string)
{
	return _Insert(size_t(fLength), string.fPrivateData, size_t(string.fLength));
}

BString& BString::operator+=(const char* string)
{
	return Append(string);
}

BString& BString::operator+=(const BString& string)
{
	return Append(string);
}

BString& BString::operator+=(char c)
{
	if (c != '\0')
		_Insert(size_t(fLength), &c, 1);
	return *this;
}

bool BString::operator==(const BString& other) const
{
	return fLength == other.fLength &&
	       std::memcmp(fPrivateData, other.fPrivateData, size_t(fLength)) == 0;
}

bool BString::operator!=(const BString& other) const
{
	return !(*this == other);
}

bool BString::operator==(const char* string) const
{
	// Neither holds a NUL before its end, so this is an exact comparison.
	return std::strcmp(fPrivateData, or_empty(string)) == 0;
}

bool BString::operator!=(const char* string) const
{
	return !(*this == string);
}

bool BString::operator<(const BString& other) const
{
	// Bytes compare as unsigned; a prefix sorts first.
	const size_t common = size_t(std::min(fLength, other.fLength));
	const int order = std::memcmp(fPrivateData, other.fPrivateData, common);
	return order < 0 || (order == 0 && fLength < other.fLength);
}

bool operator==(const char* string, const BString& other)
{
	return other == string;
}

bool operator!=(const char* string, const BString& other)
{
	return other != string;
}
