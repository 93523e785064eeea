// BPositionIO: a stream with a position that can be read and written at any
// offset. Read and Write act at the current position and move it.
#include <DataIO.h>

#ifndef _POSITION_IO_H
#define _POSITION_IO_H

#include <cstdio>

class BPositionIO : public BDataIO {
public:
	BPositionIO();
	~BPositionIO() override;

	// ReadAt/WriteAt at Position(), then move the position by the count.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	// Count read (0 at or past the end) or written, or a negative status.
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position,
	// or a negative status (B_BAD_VALUE for a bad mode or a negative result).
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;

	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};

#endif
