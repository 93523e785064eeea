// BMallocIO over a std::vector; allocation failures become B_NO_MEMORY.
#include <MallocIO.h>

#include "StreamPosition.h"

#include <climits>
#include <cstring>
#include <new>

BMallocIO::BMallocIO() : fPosition(0) {}

BMallocIO::~BMallocIO() {}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return wellkit::read_memory(fData.data(), fData.size(), position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0 || (buffer == NULL && size > 0) || size > static_cast<size_t>(SSIZE_MAX))
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	uint64 end;
	if (__builtin_add_overflow(static_cast<uint64>(position), size, &end) || end > fData.max_size())
		return B_NO_MEMORY;
	try {
		if (end > fData.size())
			fData.resize(static_cast<size_t>(end));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	std::memcpy(fData.data() + position, buffer, size);
	return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	return wellkit::seek_in(&fPosition, position, seekMode, static_cast<off_t>(fData.size()));
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0 || static_cast<uint64>(size) > fData.max_size())
		return B_BAD_VALUE;
	try {
		fData.resize(static_cast<size_t>(size));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	*size = static_cast<off_t>(fData.size());
	return B_OK;
}

const void* BMallocIO::Buffer() const
{
	return fData.empty() ? NULL : fData.data();
}

size_t BMallocIO::BufferLength() const
{
	return fData.size();
}

void BMallocIO::SetBlockSize(size_t) {}
