// BDataIO: the sequential byte stream. Including this header also declares
// the positioned stream (PositionIO.h) and the two memory streams
// (MallocIO.h, MemoryIO.h). A stream object is used by one thread at a time.
#ifndef _DATA_IO_H
#define _DATA_IO_H

#include <SupportDefs.h>

class BDataIO {
public:
	BDataIO();
	virtual ~BDataIO();

	// Read up to size bytes; the count read (0 at the end), or a negative
	// status on failure.
	virtual ssize_t Read(void* buffer, size_t size) = 0;
	// Write size bytes; the count written, or a negative status.
	virtual ssize_t Write(const void* buffer, size_t size) = 0;

private:
	BDataIO(const BDataIO&);
	BDataIO& operator=(const BDataIO&);
};

// The derived streams include this header before their own guards, so
// whichever of them comes first, each class follows its base.
#include <MallocIO.h>
#include <MemoryIO.h>
#include <PositionIO.h>

#endif
