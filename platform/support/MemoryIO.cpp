// BMemoryIO over a caller's buffer; it never reallocates.
#include <MemoryIO.h>

#include "StreamPosition.h"

#include <climits>
#include <cstring>

BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fWritable(NULL), fData(static_cast<const char*>(data)), fLength(data == NULL ? 0 : length),
      fBufferSize(fLength), fPosition(0)
{
}

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fWritable(static_cast<char*>(data)), fData(static_cast<const char*>(data)),
      fLength(data == NULL ? 0 : length), fBufferSize(fLength), fPosition(0)
{
}

BMemoryIO::~BMemoryIO() {}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return wellkit::read_memory(fData, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fWritable == NULL)
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == NULL && size > 0))
		return B_BAD_VALUE;
	if (static_cast<uint64>(position) >= fBufferSize)
		return size == 0 ? 0 : B_BAD_VALUE;
	size_t room = fBufferSize - static_cast<size_t>(position);
	size_t count = size < room ? size : room;
	if (count > static_cast<size_t>(SSIZE_MAX))
		count = SSIZE_MAX;
	std::memmove(fWritable + position, buffer, count);
	if (static_cast<size_t>(position) + count > fLength)
		fLength = static_cast<size_t>(position) + count;
	return static_cast<ssize_t>(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	return wellkit::seek_in(&fPosition, position, seekMode, static_cast<off_t>(fLength));
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fWritable == NULL)
		return B_NOT_ALLOWED;
	if (size < 0 || static_cast<uint64>(size) > fBufferSize)
		return B_BAD_VALUE;
	fLength = static_cast<size_t>(size);
	return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	*size = static_cast<off_t>(fLength);
	return B_OK;
}
