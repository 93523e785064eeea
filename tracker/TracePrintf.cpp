// The host's printf: the add-ons' trace lines written without a pass of
// the C library's formatter where the format needs none.
#include "TracePrintf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <sys/types.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace wellkit {

namespace {

// The most conversions (%s, %d and %%) a format written here may have.
constexpr int kMostConversions = 16;
// The longest format whose cut is kept for its next call.
constexpr size_t kMostKeptLength = 240;
// A piece of at most kSpill bytes is copied as kSpill bytes, a copy the
// compiler makes two moves instead of a call, where the bytes after it may
// be read (they are the host's own) and overwritten (the stream's buffer
// has room for them beyond the line).
constexpr size_t kSpill = 16;

// A format of text, %s, %d and %% cut into the pieces it is written as:
// each piece is text of the format followed by a conversion ('s', 'd', or
// 0 for none: the last piece, or one that ends at a %%, whose first '%' is
// the piece's last byte of text).
struct Cut {
	struct Piece {
		uint32_t at;
		uint32_t size;
		char letter;
	};
	// Whether the format is one written here; when not, nothing else is set.
	bool simple;
	int count;
	Piece pieces[kMostConversions + 1];
};

// Cuts the length bytes of format; cut->simple is false when a conversion
// is not %s, %d or %% with no flag, width, precision or length, when there
// are more than kMostConversions of them, or when the format is too long
// for a piece's offset.
void cut_format(const char* format, size_t length, Cut* cut)
{
	cut->simple = false;
	cut->count = 0;
	if (length > UINT32_MAX)
		return;
	const char* const end = format + length;
	const char* text = format;
	auto add = [&](const char* text_end, char letter) {
		cut->pieces[cut->count++] = {uint32_t(text - format), uint32_t(text_end - text), letter};
	};
	for (const char* percent = format;
	     (percent = static_cast<const char*>(std::memchr(percent, '%', size_t(end - percent)))) !=
	     nullptr;
	     percent += 2) {
		// percent[1] is at most the format's NUL.
		const char letter = percent[1];
		if ((letter != 's' && letter != 'd' && letter != '%') || cut->count == kMostConversions)
			return;
		if (letter == '%')
			add(percent + 1, '\0');
		else
			add(percent, letter);
		text = percent + 2;
	}
	add(end, '\0');
	cut->simple = true;
}

// The cuts of the formats met last on this thread, with a copy of each
// format (and room to read kSpill bytes past it), found again by the
// format's address. A cut is used only when the bytes now at that address
// are still the ones copied, so a format changed or freed and another put
// at its address is cut afresh. Plain data, so that the thread's copy starts zeroed (no format)
// without a constructor to run at its first use.
struct KeptCut {
	const char* format;
	size_t length;
	Cut cut;
	char text[kMostKeptLength + 1 + kSpill];
};

constexpr int kKeptCuts = 16;

// The cut of format: one kept on this thread when its bytes are unchanged,
// else a fresh one, kept when the format is short enough. *text is where
// its pieces' text is read from (the kept copy, or format itself when it
// is too long to keep) and *padded whether kSpill bytes past any piece may
// be read there.
const Cut& cut_of(const char* format, Cut* fresh, const char** text, bool* padded)
{
	// Initial-exec: the cache lives in the program itself, so a thread finds
	// it at a fixed offset from its thread pointer instead of through a call.
	static thread_local KeptCut kept[kKeptCuts] __attribute__((tls_model("initial-exec")));
	const uint64_t address = reinterpret_cast<uintptr_t>(format);
	KeptCut& slot = kept[(address * UINT64_C(0x9E3779B97F4A7C15)) >> (64 - 4)];
	static_assert(kKeptCuts == 1 << 4, "the slot is the hash's top 4 bits");
	// strncmp stops at the first NUL of either, so it reads no byte of
	// format past its end, and it matches only when format's NUL is where
	// the copy's is.
	if (slot.format == format && std::strncmp(format, slot.text, slot.length + 1) == 0) {
		*text = slot.text;
		*padded = true;
		return slot.cut;
	}
	const size_t length = std::strlen(format);
	if (length > kMostKeptLength) {
		cut_format(format, length, fresh);
		*text = format;
		*padded = false;
		return *fresh;
	}
	cut_format(format, length, &slot.cut);
	std::memcpy(slot.text, format, length + 1);
	slot.format = format;
	slot.length = length;
	*text = slot.text;
	*padded = true;
	return slot.cut;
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

// The new line puts ends its line with, readable as a short piece.
constexpr char kNewLine[kSpill] = "\n";

// Where the digits of an int and its sign are put, with kSpill bytes
// readable from where they start.
struct Digits {
	static constexpr size_t kEnd = 12;
	char buffer[kEnd + kSpill];
};

// The two digits of each number below 100, "00" to "99".
constexpr struct TwoDigits {
	char pairs[200];
	constexpr TwoDigits() : pairs()
	{
		for (int i = 0; i < 100; i++) {
			pairs[2 * i] = char('0' + i / 10);
			pairs[2 * i + 1] = char('0' + i % 10);
		}
	}
} kTwoDigits;

// The decimal digits of value, with its sign, ending at Digits::kEnd;
// returns where they start. Two digits a step: the trace's numbers are
// mostly below 100, one step.
const char* decimal(int value, Digits* digits)
{
	unsigned int magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
	char* start = digits->buffer + Digits::kEnd;
	while (magnitude >= 100) {
		start -= 2;
		std::memcpy(start, kTwoDigits.pairs + 2 * (magnitude % 100), 2);
		magnitude /= 100;
	}
	if (magnitude >= 10) {
		start -= 2;
		std::memcpy(start, kTwoDigits.pairs + 2 * magnitude, 2);
	} else {
		*--start = char('0' + magnitude);
	}
	if (value < 0)
		*--start = '-';
	return start;
}

// Output put straight into the free part of a fully buffered stream's
// buffer, as the C library's own putc_unlocked puts a byte there (the
// buffer's pointers are part of its public FILE). Nothing counts until
// done() moves the stream's write pointer past it, so a call whose output
// does not fit leaves the stream as it was. A line buffered or unbuffered
// stream never has room: the C library keeps it at zero, so that every
// write goes through its checks.
class IntoBuffer {
public:
	explicit IntoBuffer(FILE* stream)
	    : stream_(stream), out_(stream->_IO_write_ptr), end_(stream->_IO_write_end)
	{
	}
	bool has_room() const { return out_ < end_; }
	// False when the piece does not fit. A short piece may spill past its
	// end, where the buffer has room: the next bytes overwrite it.
	bool put(const char* bytes, size_t size, bool padded)
	{
		const size_t room = size_t(end_ - out_);
		if (padded && size <= kSpill && kSpill <= room)
			std::memcpy(out_, bytes, kSpill);
		else if (size <= room)
			std::memcpy(out_, bytes, size);
		else
			return false;
		out_ += size;
		return true;
	}
	size_t done()
	{
		const size_t written = size_t(out_ - stream_->_IO_write_ptr);
		stream_->_IO_write_ptr = out_;
		return written;
	}

private:
	FILE* stream_;
	char* out_;
	char* end_;
};

// Output handed to the stream piece by piece. The stream keeps its error
// flag when a write fails; nothing more is written after that, as with the
// C library's printf.
class ThroughStream {
public:
	explicit ThroughStream(FILE* stream) : stream_(stream) {}
	bool put(const char* bytes, size_t size, bool)
	{
		if (size != 0 && fwrite_unlocked(bytes, 1, size, stream_) != size)
			return false;
		written_ += size;
		return true;
	}
	size_t done() const { return written_; }

private:
	FILE* stream_;
	size_t written_ = 0;
};

// Puts the output of a cut format (its text read from text) with the
// values in *args into out; false when out refused a piece.
template <typename Out>
__attribute__((always_inline)) inline bool put_cut(const Cut& cut, const char* text, bool padded,
                                                   va_list* args, Out* out)
{
	for (int i = 0; i < cut.count; i++) {
		const Cut::Piece& piece = cut.pieces[i];
		if (!out->put(text + piece.at, piece.size, padded))
			return false;
		switch (piece.letter) {
			case 's': {
				// The C library writes "(null)" for a null string.
				const char* string = va_arg(*args, const char*);
				if (string == nullptr)
					string = "(null)";
				if (!out->put(string, std::strlen(string), false))
					return false;
				break;
			}
			case 'd': {
				Digits digits;
				const char* start = decimal(va_arg(*args, int), &digits);
				if (!out->put(start, size_t(digits.buffer + Digits::kEnd - start), true))
					return false;
				break;
			}
			default: break;
		}
	}
	return true;
}

// Puts the output into the stream in one hold of its lock, through
// put(out, attempt), which is called with an IntoBuffer (attempt 0) and,
// when that one refuses a piece, again from the start with a ThroughStream
// (attempt 1). The bytes written, or -1 when the stream failed. It and
// what it calls are inlined into each caller, so that the buffer's write
// pointer stays in a register from piece to piece.
template <typename Put>
__attribute__((always_inline)) inline ssize_t write_locked(FILE* stream, Put put)
{
	StreamLock lock(stream);
	IntoBuffer buffer(stream);
	if (buffer.has_room() && put(&buffer, 0))
		return ssize_t(buffer.done());
	ThroughStream through(stream);
	if (!put(&through, 1))
		return -1;
	return ssize_t(through.done());
}

} // namespace

int trace_vfprintf(FILE* stream, const char* format, va_list args)
{
	// A stream oriented to wide characters is the C library's to refuse.
	if (stream->_mode > 0)
		return std::vfprintf(stream, format, args);
	Cut fresh;
	const char* text = nullptr;
	bool padded = false;
	const Cut& cut = cut_of(format, &fresh, &text, &padded);
	if (!cut.simple)
		return std::vfprintf(stream, format, args);

	// A copy of the values for each attempt write_locked makes (made here:
	// a function that copies a va_list is never inlined).
	va_list values[2];
	va_copy(values[0], args);
	va_copy(values[1], args);
	const ssize_t written = write_locked(
	    stream, [&](auto* out, int attempt) __attribute__((always_inline)) {
		    return put_cut(cut, text, padded, &values[attempt], out);
	    });
	va_end(values[0]);
	va_end(values[1]);
	if (written < 0)
		return -1;
	if (size_t(written) > size_t(INT_MAX)) {
		errno = EOVERFLOW;
		return -1;
	}
	return int(written);
}

int trace_puts(FILE* stream, const char* text)
{
	// The C library's puts writes nothing to a stream oriented to wide
	// characters.
	if (stream->_mode > 0)
		return EOF;
	const size_t length = std::strlen(text);
	const ssize_t written = write_locked(stream, [&](auto* out, int) {
		return out->put(text, length, false) && out->put(kNewLine, 1, true);
	});
	if (written < 0)
		return EOF;
	return int(std::min(size_t(written), size_t(INT_MAX)));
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
