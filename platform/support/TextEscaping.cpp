// The escapers and text encoders; see TextEscaping.h.
#include "TextEscaping.h"

#include <cstdio>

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

void append_hex(std::string* out, unsigned char byte)
{
	char hex[8];
	std::snprintf(hex, sizeof(hex), "\\x%02x", byte);
	out->append(hex);
}

void put_ascii(Output* out, unsigned char byte)
{
	if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7f))
		out->put(static_cast<char>(byte));
	else
		out->put_escaped(byte);
}

} // namespace

size_t utf8_sequence(std::string_view text, size_t i, uint32_t* code)
{
	const unsigned char lead = static_cast<unsigned char>(text[i]);
	if (lead < 0x80) {
		if (code != nullptr)
			*code = lead;
		return 1;
	}
	const size_t length = sequence_length(lead);
	if (length == 0 || length > text.size() - i)
		return 0;
	uint32_t value = lead & (0x7fu >> length);
	for (size_t k = 1; k < length; ++k) {
		const unsigned char byte = static_cast<unsigned char>(text[i + k]);
		if (!continues(lead, k, byte))
			return 0;
		value = (value << 6) | (byte & 0x3fu);
	}
	if (code != nullptr)
		*code = value;
	return length;
}

bool is_valid_utf8(std::string_view text)
{
	for (size_t i = 0; i < text.size();) {
		const size_t length = utf8_sequence(text, i);
		if (length == 0)
			return false;
		i += length;
	}
	return true;
}

bool is_control(uint32_t code)
{
	return code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0);
}

bool is_plain_text(std::string_view text)
{
	for (size_t i = 0; i < text.size();) {
		uint32_t code = 0;
		const size_t length = utf8_sequence(text, i, &code);
		if (length == 0 || is_control(code))
			return false;
		i += length;
	}
	return true;
}

std::string shell_quoted(std::string_view text)
{
	std::string out = "'";
	for (char c : text) {
		if (c == '\'')
			out += "'\\''";
		else
			out += c;
	}
	return out + "'";
}

std::string exec_quoted(std::string_view text)
{
	std::string out = "\"";
	for (char c : text) {
		if (c == '"' || c == '`' || c == '$' || c == '\\')
			out += '\\';
		out += c;
		if (c == '%')
			out += '%';
	}
	return out + "\"";
}

std::string key_file_value(std::string_view text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i) {
		const char c = text[i];
		if (c == '\\')
			out += "\\\\";
		else if (c == ' ' && i == 0)
			out += "\\s";
		else
			out += c;
	}
	return out;
}

std::string percent_doubled(std::string_view text)
{
	std::string out;
	for (char c : text) {
		out += c;
		if (c == '%')
			out += '%';
	}
	return out;
}

std::string xml_text(std::string_view text)
{
	std::string out;
	for (char c : text) {
		switch (c) {
			case '&': out += "&amp;"; break;
			case '<': out += "&lt;"; break;
			case '>': out += "&gt;"; break;
			default: out += c;
		}
	}
	return out;
}

std::string line_escaped(std::string_view text)
{
	std::string out;
	for (char c : text) {
		if (c == '\\')
			out += "\\\\";
		else if (c == '\n')
			out += "\\n";
		else
			out += c;
	}
	return out;
}

std::string line_unescaped(std::string_view text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i) {
		if (text[i] == '\\' && i + 1 < text.size()) {
			++i;
			out += text[i] == 'n' ? '\n' : text[i];
		} else {
			out += text[i];
		}
	}
	return out;
}

std::string trace_quoted(std::string_view text)
{
	std::string out = "\"";
	for (char c : text) {
		switch (c) {
			case '"': out += "\\\""; break;
			case '\\': out += "\\\\"; break;
			case '\n': out += "\\n"; break;
			case '\t': out += "\\t"; break;
			default: out += c;
		}
	}
	return out + "\"";
}

void append_dump_quoted(std::string* out, std::string_view text)
{
	out->push_back('"');
	out->append(text.substr(0, text.find('\0')));
	out->push_back('"');
}

std::string c_quoted(std::string_view bytes)
{
	std::string out = "\"";
	for (char c : bytes) {
		const unsigned char byte = static_cast<unsigned char>(c);
		if (byte == '"' || byte == '\\') {
			out += '\\';
			out += c;
		} else if (byte == '\n') {
			out += "\\n";
		} else if (byte >= 0x20 && byte < 0x7f) {
			out += c;
		} else {
			append_hex(&out, byte);
		}
	}
	return out + "\"";
}

std::string readable_text(std::string_view text)
{
	if (is_plain_text(text))
		return std::string(text);
	std::string out;
	for (char c : text) {
		const unsigned char byte = static_cast<unsigned char>(c);
		if (byte >= 0x20 && byte < 0x7f)
			out += c;
		else
			append_hex(&out, byte);
	}
	return out;
}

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
