// The host's printf: the add-ons' trace lines written without a pass of
// the C library's formatter where the format needs none.
#include "TracePrintf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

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

// Holds stdio's lock on a stream. ThreadSanitizer does not see into the C
// library, so the order the lock gives the writes into the stream's buffer
// made here is told to it.
class StreamLock {
public:
	explicit StreamLock(FILE* stream) : stream_(stream)
	{
		flockfile(stream_);
#if defined(__SANITIZE_THREAD__)
		__tsan_acquire(stream_);
#endif
	}
	~StreamLock()
	{
#if defined(__SANITIZE_THREAD__)
		__tsan_release(stream_);
#endif
		funlockfile(stream_);
	}
	StreamLock(const StreamLock&) = delete;
	StreamLock& operator=(const StreamLock&) = delete;

private:
	FILE* stream_;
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

// A piece of one call's output.
struct Piece {
	const char* bytes;
	size_t size;
};

// Writes the pieces, total bytes in all, to the stream in one hold of its
// lock; false when the stream failed.
bool write_pieces(FILE* stream, const Piece* pieces, int count, size_t total)
{
	StreamLock lock(stream);
	if (total <= size_t(stream->_IO_write_end - stream->_IO_write_ptr)) {
		// Room in a fully buffered stream's buffer: the pieces go straight
		// into it, as the C library's own putc_unlocked puts a byte there
		// (the buffer's pointers are part of its public FILE). A line
		// buffered or unbuffered stream never has room: the C library
		// keeps it at zero, so that every write goes through its checks.
		for (int i = 0; i < count; i++) {
			std::memcpy(stream->_IO_write_ptr, pieces[i].bytes, pieces[i].size);
			stream->_IO_write_ptr += pieces[i].size;
		}
		return true;
	}
	// The stream keeps its error flag when a write fails; nothing more is
	// written after that, as with the C library's printf.
	for (int i = 0; i < count; i++) {
		if (pieces[i].size != 0 &&
		    fwrite_unlocked(pieces[i].bytes, 1, pieces[i].size, stream) != pieces[i].size)
			return false;
	}
	return true;
}

} // namespace

int trace_vfprintf(FILE* stream, const char* format, va_list args)
{
	// A stream oriented to wide characters is the C library's to refuse.
	if (stream->_mode > 0)
		return std::vfprintf(stream, format, args);
	const size_t length = std::strlen(format);
	Conversions conversions;
	if (!find_simple(format, length, &conversions))
		return std::vfprintf(stream, format, args);

	// The text before each conversion, what the conversion gives, and the
	// text after the last.
	Piece pieces[2 * Conversions::kMost + 1];
	char digits[Conversions::kMost][16];
	int count = 0;
	size_t total = 0;
	auto add = [&](const char* bytes, size_t size) {
		pieces[count++] = {bytes, size};
		total += size;
	};
	size_t done = 0;
	for (int i = 0; i < conversions.count; i++) {
		add(format + done, conversions.at[i] - done);
		done = conversions.at[i] + 2;
		switch (conversions.letter[i]) {
			case 's': {
				// The C library writes "(null)" for a null string.
				const char* string = va_arg(args, const char*);
				if (string == nullptr)
					string = "(null)";
				add(string, std::strlen(string));
				break;
			}
			case 'd': {
				char* const end = digits[i] + sizeof(digits[i]);
				const char* start = decimal(va_arg(args, int), end);
				add(start, size_t(end - start));
				break;
			}
			default: add("%", 1); break;
		}
	}
	add(format + done, length - done);

	if (!write_pieces(stream, pieces, count, total))
		return -1;
	if (total > size_t(INT_MAX)) {
		errno = EOVERFLOW;
		return -1;
	}
	return int(total);
}

int trace_puts(FILE* stream, const char* text)
{
	// The C library's puts writes nothing to a stream oriented to wide
	// characters.
	if (stream->_mode > 0)
		return EOF;
	const size_t length = std::strlen(text);
	const Piece pieces[] = {{text, length}, {"\n", 1}};
	if (!write_pieces(stream, pieces, 2, length + 1))
		return EOF;
	return int(std::min(length + 1, size_t(INT_MAX)));
}

} // namespace wellkit

// The printf and puts of the wellkit program and of everything it loads
// (the program exports them): the C library's, made cheaper for the trace.
// The compiler makes a printf of plain text ending in a new line a puts.
extern "C" int printf(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = wellkit::trace_vfprintf(stdout, format, args);
	va_end(args);
	return result;
}

extern "C" int puts(const char* text)
{
	return wellkit::trace_puts(stdout, text);
}
