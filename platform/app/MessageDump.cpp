// BMessage's dump: PrintToStream and the text it writes, one line a field
// item in the platform's layout, nested messages indented below their item.
#include <Message.h>

#include "MessageFlattening.h"

#include <TextEscaping.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using wellkit::MessageFlattening;

namespace wellkit {

// A dump is built in memory and written to stdout in one piece. The text
// buffer of each thread is kept between dumps, so a dump of a message like
// the last one allocates nothing. The dump goes through stdout's buffer
// like every other trace line, which keeps it in order among them; it is
// not flushed, so a trace of many dumps costs a write per buffer, not per
// dump.
class DumpText {
public:
	explicit DumpText(std::string* text) : text_(*text) {}

	void add(const char* data, size_t size) { text_.append(data, size); }
	void add(const char* text) { text_.append(text); }
	void add(char c) { text_.push_back(c); }
	void spaces(size_t count) { text_.append(count, ' '); }
	// Like printf's "%*s": right-aligned in at least width columns.
	void right(const char* text, size_t width)
	{
		size_t length = std::strlen(text);
		if (length < width)
			spaces(width - length);
		text_.append(text, length);
	}
	// Decimal or hexadecimal (lower case, no prefix), right-aligned in at
	// least width columns with spaces.
	template <typename Number> void number(Number value, int base = 10, size_t width = 0)
	{
		char digits[24];
		std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value, base);
		size_t length = size_t(end.ptr - digits);
		if (length < width)
			spaces(width - length);
		text_.append(digits, length);
	}
	// printf-formatted text, for the rare float items.
	__attribute__((format(printf, 2, 3))) void format(const char* pattern, ...)
	{
		char line[256];
		va_list args;
		va_start(args, pattern);
		int length = vsnprintf(line, sizeof(line), pattern, args);
		va_end(args);
		if (length > 0)
			text_.append(line, std::min(size_t(length), sizeof(line) - 1));
	}
	// Text up to its first NUL, in double quotes (TextEscaping.h).
	void quoted(const char* data, size_t size)
	{
		append_dump_quoted(&text_, std::string_view(data, size));
	}
	size_t size() const { return text_.size(); }

private:
	std::string& text_;
};

} // namespace wellkit

using wellkit::DumpText;

namespace {

bool printable(uint32 code)
{
	for (int shift = 24; shift >= 0; shift -= 8) {
		unsigned char c = static_cast<unsigned char>(code >> shift);
		if (c < 0x20 || c > 0x7e)
			return false;
	}
	return true;
}

// Holds stdout's lock so that a dump is not interleaved with other threads'
// output.
class StdoutLock {
public:
	StdoutLock() { flockfile(stdout); }
	~StdoutLock() { funlockfile(stdout); }
	StdoutLock(const StdoutLock&) = delete;
	StdoutLock& operator=(const StdoutLock&) = delete;
};

// The four characters of a code, or nothing when any of them is not
// printable.
void add_code_chars(DumpText* out, uint32 code)
{
	if (!printable(code))
		return;
	for (int shift = 24; shift >= 0; shift -= 8)
		out->add(static_cast<char>(code >> shift));
}

void add_raw(DumpText* out, const char* data, size_t size)
{
	const size_t kShown = 16;
	out->number(size);
	out->add(" bytes:");
	for (size_t i = 0; i < size && i < kShown; i++) {
		unsigned char byte = static_cast<unsigned char>(data[i]);
		out->add(' ');
		if (byte < 0x10)
			out->add('0');
		out->number(unsigned(byte), 16);
	}
	if (size > kShown)
		out->add(" ...");
}

} // namespace

bool BMessage::_SameAs(const BMessage& other) const
{
	if (what != other.what || fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& a = fFields[i];
		const Field& b = other.fFields[i];
		if (a.fType != b.fType || a.fCount != b.fCount || a.fFixedSize != b.fFixedSize ||
		    a.fItemSize != b.fItemSize)
			return false;
		// Copies share their name and items: then nothing more needs
		// comparing.
		if (a.fItems == b.fItems && a.fFirst == b.fFirst)
			continue;
		if (a.Name() != b.Name())
			return false;
		for (int32 item = 0; item < a.fCount; item++) {
			size_t a_size = 0;
			size_t b_size = 0;
			const char* a_data = a.ItemAt(item, &a_size);
			const char* b_data = b.ItemAt(item, &b_size);
			if (a_size != b_size || (a_size > 0 && std::memcmp(a_data, b_data, a_size) != 0))
				return false;
		}
	}
	return true;
}

void BMessage::PrintToStream() const
{
	// The same message is often printed again and again (a paste prints
	// the clipboard's record once a file): each thread keeps the last
	// message it printed with its text, and an equal message reuses the
	// text. Messages whose text is large are not kept, so the memory held
	// stays small. One thread-local object, so that a dump looks it up
	// once.
	constexpr size_t kMaxKeptText = 64 * 1024;
	struct Kept {
		std::string text;
		BMessage printed;
		bool kept = false;
	};
	thread_local Kept last;
	if (!last.kept || !_SameAs(last.printed)) {
		last.text.clear();
		DumpText out(&last.text);
		_PrintTo(&out, 0);
		last.kept = false;
		last.printed.MakeEmpty();
		if (last.text.size() <= kMaxKeptText) {
			try {
				last.printed = *this;
				last.kept = true;
			} catch (const std::bad_alloc&) {
				last.printed.MakeEmpty();
			}
		}
	}
	StdoutLock lock;
	fwrite_unlocked(last.text.data(), 1, last.text.size(), stdout);
	if (last.text.capacity() > kMaxKeptText && !last.kept)
		std::string().swap(last.text);
}

void BMessage::_PrintTo(wellkit::DumpText* out, int depth) const
{
	out->add("BMessage: what = ");
	add_code_chars(out, what);
	out->add(" (0x");
	out->number(what, 16);
	out->add(", or ");
	out->number(what);
	out->add(")\n");
	for (const Field& field : fFields) {
		size_t first_size = 0;
		field.ItemAt(0, &first_size);

		// Later items line up under the first, so the head is measured.
		const size_t head_start = out->size();
		out->spaces(size_t(depth) * 8);
		out->add("    entry ");
		out->right(field.Name().c_str(), 14);
		out->add(", type='");
		if (printable(field.fType)) {
			add_code_chars(out, field.fType);
		} else {
			out->add("0x");
			out->number(field.fType, 16, 8);
		}
		out->add("', c=");
		out->number(field.fCount);
		out->add(", size=");
		out->number(first_size, 10, 2);
		out->add(", ");
		const size_t head_length = out->size() - head_start;
		for (int32 i = 0; i < field.fCount; i++) {
			if (i > 0)
				out->spaces(head_length);
			out->add("data[");
			out->number(i);
			out->add("]: ");
			size_t size = 0;
			const char* item = field.ItemAt(i, &size);
			switch (field.fType) {
				case B_STRING_TYPE:
				case B_MIME_STRING_TYPE: out->quoted(item, size); break;
				case B_INT32_TYPE: {
					int32 value = 0;
					std::memcpy(&value, item, 4);
					out->add("0x");
					out->number(uint32(value), 16);
					out->add(" (");
					out->number(value);
					out->add(", '");
					add_code_chars(out, uint32(value));
					out->add("')");
					break;
				}
				case B_BOOL_TYPE: out->add(*item ? "true" : "false"); break;
				case B_POINT_TYPE: {
					float v[2];
					std::memcpy(v, item, sizeof(v));
					out->format("BPoint(x:%.1f, y:%.1f)", double(v[0]), double(v[1]));
					break;
				}
				case B_RECT_TYPE: {
					float v[4];
					std::memcpy(v, item, sizeof(v));
					out->format("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)", double(v[0]), double(v[1]),
					            double(v[2]), double(v[3]));
					break;
				}
				case B_REF_TYPE: {
					if (size <= MessageFlattening::kRefHeaderSize) {
						add_raw(out, item, size);
						break;
					}
					uint32 device = 0;
					uint64 directory = 0;
					std::memcpy(&device, item, 4);
					std::memcpy(&directory, item + 4, 8);
					out->add("entry_ref(device=");
					out->number(device);
					out->add(", directory=");
					out->number(static_cast<unsigned long long>(directory));
					out->add(", name=");
					out->quoted(item + MessageFlattening::kRefHeaderSize,
					            size - MessageFlattening::kRefHeaderSize);
					out->add(')');
					break;
				}
				case B_MESSAGE_TYPE: {
					BMessage nested;
					if (depth + 1 < kMaxNestingDepth &&
					    MessageFlattening::read(item, size, &nested, kMaxNestingDepth) == B_OK) {
						nested._PrintTo(out, depth + 1);
						continue;
					}
					add_raw(out, item, size);
					break;
				}
				default: add_raw(out, item, size); break;
			}
			out->add('\n');
		}
	}
}
