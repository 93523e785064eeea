// Read and Write of a positioned stream, in terms of ReadAt and WriteAt.
#include <PositionIO.h>

namespace {

// Runs `transfer` (a ReadAt or WriteAt) at the stream's position and moves
// the position past what it moved; a failure leaves the position alone.
template <typename Transfer> ssize_t at_position(BPositionIO* stream, Transfer transfer)
{
	off_t position = stream->Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t result = transfer(position);
	if (result > 0)
		stream->Seek(position + result, SEEK_SET);
	return result;
}

} // namespace

BPositionIO::BPositionIO() {}

BPositionIO::~BPositionIO() {}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	return at_position(this, [&](off_t position) { return ReadAt(position, buffer, size); });
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	return at_position(this, [&](off_t position) { return WriteAt(position, buffer, size); });
}

status_t BPositionIO::SetSize(off_t)
{
	return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	// Without a size of its own, a stream is measured by seeking to its end.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t position = Position();
	off_t end = self->Seek(0, SEEK_END);
	if (end < 0)
		return static_cast<status_t>(end);
	self->Seek(position, SEEK_SET);
	*size = end;
	return B_OK;
}
