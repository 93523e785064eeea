// BString over std::string; the bytes never hold a NUL, so String() is
// always the whole text.
#include <String.h>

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

} // namespace

BString::BString() {}

BString::BString(const char* string) : fData(or_empty(string)) {}

BString::BString(const char* string, int32 maxLength)
    : fData(or_empty(string), bounded_length(string, maxLength))
{
}

BString::BString(const BString& other) : fData(other.fData) {}

BString::~BString() {}

BString& BString::operator=(const BString& other)
{
	fData = other.fData;
	return *this;
}

BString& BString::operator=(const char* string)
{
	return SetTo(string);
}

const char* BString::String() const
{
	return fData.c_str();
}

int32 BString::Length() const
{
	return static_cast<int32>(fData.size());
}

BString& BString::Truncate(int32 newLength, bool lazy)
{
	if (newLength < 0)
		newLength = 0;
	if (static_cast<size_t>(newLength) < fData.size()) {
		fData.resize(static_cast<size_t>(newLength));
		if (!lazy)
			fData.shrink_to_fit();
	}
	return *this;
}

BString& BString::SetTo(const char* string)
{
	// Assigning from our own buffer is safe with std::string::assign.
	fData.assign(or_empty(string));
	return *this;
}

BString& BString::SetTo(const char* string, int32 length)
{
	fData.assign(or_empty(string), bounded_length(string, length));
	return *this;
}

BString& BString::Prepend(const char* string)
{
	fData.insert(0, or_empty(string));
	return *this;
}

BString& BString::Prepend(const BString& string)
{
	fData.insert(0, string.fData);
	return *this;
}

BString& BString::Append(const char* string)
{
	fData.append(or_empty(string));
	return *this;
}

BString& BString::Append(const BString& string)
{
	fData.append(string.fData);
	return *this;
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
		fData.push_back(c);
	return *this;
}

bool BString::operator==(const BString& other) const
{
	return fData == other.fData;
}

bool BString::operator!=(const BString& other) const
{
	return fData != other.fData;
}

bool BString::operator==(const char* string) const
{
	return fData == or_empty(string);
}

bool BString::operator!=(const char* string) const
{
	return !(*this == string);
}

bool BString::operator<(const BString& other) const
{
	return fData < other.fData;
}

bool operator==(const char* string, const BString& other)
{
	return other == string;
}

bool operator!=(const char* string, const BString& other)
{
	return other != string;
}
