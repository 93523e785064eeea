// BMallocIO: a positioned stream over memory it owns.
#include <PositionIO.h>

#ifndef _MALLOC_IO_H
#define _MALLOC_IO_H

#include <vector>

// A stream over a growable block of memory, owned by the stream. Writing
// past the end grows it; a gap left by seeking beyond the end reads as zeros.
class BMallocIO : public BPositionIO {
public:
	BMallocIO();
	~BMallocIO() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// The bytes written so far; valid until the stream changes. May be
	// NULL when nothing was written.
	const void* Buffer() const;
	size_t BufferLength() const;

	// Sets the allocation granularity; kept for the platform's interface.
	void SetBlockSize(size_t blockSize);

private:
	std::vector<char> fData;
	off_t fPosition;
};

#endif
