// The host's printf: the add-ons' trace lines written without a pass of
// the C library's formatter where the format needs none.
#include "TracePrintf.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace wellkit {

namespace {

// Where a format's conversions are: each one's offset and letter.
struct Conversions {
	static constexpr int kMost = 16;
	size_t at[kMost];
	char letter[kMost];
	int count = 0;
};

// Whether every conversion in the length bytes of format is %s, %d or %%,
// with no flag, width, precision or length, and there are at most kMost of
// them: the formats written here. Fills *found when so.
bool find_simple(const char* format, size_t length, Conversions* found)
{
	const char* const end = format + length;
	for (const char* percent = format;
	     (percent = static_cast<const char*>(std::memchr(percent, '%', size_t(end - percent)))) !=
	     nullptr;
	     percent += 2) {
		const char letter = percent[1];
		if ((letter != 's' && letter != 'd' && letter != '%') || found->count == Conversions::kMost)
			return false;
		found->at[found->count] = size_t(percent - format);
		found->letter[found->count] = letter;
		found->count++;
	}
	return true;
}

// Hands one call's output to the stream, whose lock the caller holds.
// Bytes that fit the room left in a fully buffered stream's buffer are
// put there directly, as the C library's own putc_unlocked does (the
// buffer's pointers are part of its public FILE); anything else, and every
// write to a line-buffered or unbuffered stream (whose room the C library
// keeps at zero, so that each write goes through its checks), is written
// with fwrite_unlocked.
class LineWriter {
public:
	explicit LineWriter(FILE* stream) : stream_(stream) {}

	void put(const char* bytes, size_t size)
	{
		total_ += size;
		if (failed_ || size == 0)
			return;
		if (size <= size_t(stream_->_IO_write_end - stream_->_IO_write_ptr)) {
			std::memcpy(stream_->_IO_write_ptr, bytes, size);
			stream_->_IO_write_ptr += size;
			return;
		}
		// The stream keeps its error flag when a write fails; nothing
		// more is written after that, as with the C library's printf.
		if (fwrite_unlocked(bytes, 1, size, stream_) != size)
			failed_ = true;
	}

	// The result printf gives: the bytes written, or -1.
	int finish() const
	{
		if (failed_)
			return -1;
		if (total_ > size_t(INT_MAX)) {
			errno = EOVERFLOW;
			return -1;
		}
		return int(total_);
	}

private:
	FILE* stream_;
	size_t total_ = 0;
	bool failed_ = false;
};

// The decimal digits of value, with its sign, ending at end; returns
// where they start.
char* decimal(int value, char* end)
{
	unsigned int magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
	char* start = end;
	do {
		*--start = char('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	if (value < 0)
		*--start = '-';
	return start;
}

} // namespace

int trace_vfprintf(FILE* stream, const char* format, va_list args)
{
	const size_t length = std::strlen(format);
	Conversions conversions;
	if (!find_simple(format, length, &conversions))
		return std::vfprintf(stream, format, args);
	flockfile(stream);
	LineWriter out(stream);
	size_t done = 0;
	for (int i = 0; i < conversions.count; i++) {
		out.put(format + done, conversions.at[i] - done);
		done = conversions.at[i] + 2;
		switch (conversions.letter[i]) {
			case 's': {
				// The C library writes "(null)" for a null string.
				const char* string = va_arg(args, const char*);
				if (string == nullptr)
					string = "(null)";
				out.put(string, std::strlen(string));
				break;
			}
			case 'd': {
				char digits[16];
				char* const end = digits + sizeof(digits);
				const char* start = decimal(va_arg(args, int), end);
				out.put(start, size_t(end - start));
				break;
			}
			default: out.put("%", 1); break;
		}
	}
	out.put(format + done, length - done);
	const int result = out.finish();
	funlockfile(stream);
	return result;
}

} // namespace wellkit

// The printf of the wellkit program and of everything it loads (the
// program exports it): the C library's, made cheaper for the trace.
extern "C" int printf(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = wellkit::trace_vfprintf(stdout, format, args);
	va_end(args);
	return result;
}
