// Escaping text for a terminal, byte by byte, with UTF-8 characters kept.
#include "TerminalEscape.h"

namespace wellkit {

namespace {

// Collects escaped text on the stack and hands it to the sink in pieces.
class Output {
public:
	Output(TerminalEscaper::Sink sink, void* context) : sink_(sink), context_(context) {}
	~Output() { flush(); }
	Output(const Output&) = delete;
	Output& operator=(const Output&) = delete;

	void put(char c)
	{
		if (size_ == sizeof buffer_)
			flush();
		buffer_[size_++] = c;
	}
	void put_escaped(unsigned char byte)
	{
		static const char kDigits[] = "0123456789abcdef";
		if (byte == 0x1b) {
			put('\\');
			put('e');
			return;
		}
		put('\\');
		put('x');
		put(kDigits[byte >> 4]);
		put(kDigits[byte & 0xf]);
	}
	void flush()
	{
		if (size_ > 0)
			sink_(context_, buffer_, size_);
		size_ = 0;
	}

private:
	TerminalEscaper::Sink sink_;
	void* context_;
	char buffer_[512];
	size_t size_ = 0;
};

// The length of the UTF-8 character that `lead` starts, or 0 when it
// starts none.
size_t sequence_length(unsigned char lead)
{
	if (lead >= 0xc2 && lead <= 0xdf)
		return 2;
	if (lead >= 0xe0 && lead <= 0xef)
		return 3;
	if (lead >= 0xf0 && lead <= 0xf4)
		return 4;
	return 0;
}

// Whether `byte` may stand at `position` (1 or more) of a character led by
// `lead`: a continuation byte, narrowed after the leads whose second byte
// would make an overlong form, a surrogate or a code point past U+10FFFF.
bool continues(unsigned char lead, size_t position, unsigned char byte)
{
	unsigned char low = 0x80;
	unsigned char high = 0xbf;
	if (position == 1) {
		if (lead == 0xe0)
			low = 0xa0;
		else if (lead == 0xed)
			high = 0x9f;
		else if (lead == 0xf0)
			low = 0x90;
		else if (lead == 0xf4)
			high = 0x8f;
	}
	return byte >= low && byte <= high;
}

void put_ascii(Output* out, unsigned char byte)
{
	if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7f))
		out->put(static_cast<char>(byte));
	else
		out->put_escaped(byte);
}

} // namespace

void TerminalEscaper::feed(const char* data, size_t size, Sink sink, void* context)
{
	Output out(sink, context);
	for (size_t i = 0; i < size;) {
		const unsigned char byte = static_cast<unsigned char>(data[i]);
		if (held_size_ > 0) {
			if (!continues(held_[0], held_size_, byte)) {
				// The held bytes form no character; this byte starts anew.
				for (size_t k = 0; k < held_size_; ++k)
					out.put_escaped(held_[k]);
				held_size_ = 0;
				continue;
			}
			held_[held_size_++] = byte;
			++i;
			if (held_size_ < expected_)
				continue;
			// A whole character; U+0080-U+009F are the C1 controls.
			const bool control = held_[0] == 0xc2 && held_[1] <= 0x9f;
			for (size_t k = 0; k < held_size_; ++k) {
				if (control)
					out.put_escaped(held_[k]);
				else
					out.put(static_cast<char>(held_[k]));
			}
			held_size_ = 0;
			continue;
		}
		++i;
		if (byte < 0x80) {
			put_ascii(&out, byte);
			continue;
		}
		expected_ = sequence_length(byte);
		if (expected_ == 0) {
			out.put_escaped(byte);
			continue;
		}
		held_[0] = byte;
		held_size_ = 1;
	}
}

void TerminalEscaper::finish(Sink sink, void* context)
{
	Output out(sink, context);
	for (size_t k = 0; k < held_size_; ++k)
		out.put_escaped(held_[k]);
	held_size_ = 0;
}

std::string escape_for_terminal(std::string_view text)
{
	std::string result;
	const TerminalEscaper::Sink append = [](void* context, const char* data, size_t size) {
		static_cast<std::string*>(context)->append(data, size);
	};
	TerminalEscaper escaper;
	escaper.feed(text.data(), text.size(), append, &result);
	escaper.finish(append, &result);
	return result;
}

} // namespace wellkit
