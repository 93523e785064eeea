// BMemoryIO: a positioned stream over memory the caller owns.
#include <PositionIO.h>

#ifndef _MEMORY_IO_H
#define _MEMORY_IO_H

// A stream over memory the caller owns. Built from a const buffer it is
// read-only: writes fail with B_NOT_ALLOWED. Built from a writable buffer,
// writes stay within the buffer's length.
class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(const void* data, size_t length);
	BMemoryIO(void* data, size_t length);
	~BMemoryIO() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	// Only shrinking or growing within the buffer is possible; B_NOT_ALLOWED
	// when read-only, B_BAD_VALUE beyond the buffer.
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	char* fWritable;
	const char* fData;
	size_t fLength;
	size_t fBufferSize;
	off_t fPosition;
};

#endif
