// Raw terminal bytes to keys: the VT100/xterm sequences for the cursor and
// editing keys, the usual control bytes, and UTF-8 text.
#include "KeyDecoder.h"

namespace wellkit {

namespace {

constexpr char kEsc = '\x1b';

// The key a CSI sequence's final byte (and its first parameter, for the
// "ESC [ N ~" forms) stands for; false for a sequence that is no key here.
bool csi_key(char final_byte, int parameter, Key::Kind* kind)
{
	switch (final_byte) {
		case 'A': *kind = Key::Kind::kUp; return true;
		case 'B': *kind = Key::Kind::kDown; return true;
		case 'C': *kind = Key::Kind::kRight; return true;
		case 'D': *kind = Key::Kind::kLeft; return true;
		case 'H': *kind = Key::Kind::kHome; return true;
		case 'F': *kind = Key::Kind::kEnd; return true;
		case 'Z': *kind = Key::Kind::kBackTab; return true;
		case '~':
			switch (parameter) {
				case 1:
				case 7: *kind = Key::Kind::kHome; return true;
				case 4:
				case 8: *kind = Key::Kind::kEnd; return true;
				case 3: *kind = Key::Kind::kDelete; return true;
				default: return false;
			}
		default: return false;
	}
}

bool control_key(unsigned char byte, Key::Kind* kind)
{
	switch (byte) {
		case '\t': *kind = Key::Kind::kTab; return true;
		case '\r':
		case '\n': *kind = Key::Kind::kEnter; return true;
		case 0x03: *kind = Key::Kind::kInterrupt; return true;
		case 0x7f:
		case 0x08: *kind = Key::Kind::kBackspace; return true;
		case 0x01: *kind = Key::Kind::kHome; return true;
		case 0x05: *kind = Key::Kind::kEnd; return true;
		case 0x02: *kind = Key::Kind::kLeft; return true;
		case 0x06: *kind = Key::Kind::kRight; return true;
		case 0x04: *kind = Key::Kind::kDelete; return true;
		case 0x0b: *kind = Key::Kind::kKillToEnd; return true;
		case 0x15: *kind = Key::Kind::kKillToStart; return true;
		case 0x17: *kind = Key::Kind::kKillWord; return true;
		case 0x0c: *kind = Key::Kind::kRedraw; return true;
		case 0x1a: *kind = Key::Kind::kSuspend; return true;
		default: return false;
	}
}

} // namespace

std::vector<Key> KeyDecoder::feed(const char* data, size_t size)
{
	pending_.append(data, size);
	std::vector<Key> keys;
	decode(keys);
	return keys;
}

std::vector<Key> KeyDecoder::timeout()
{
	std::vector<Key> keys;
	if (pending_ == std::string(1, kEsc))
		keys.push_back(Key{Key::Kind::kEscape, ""});
	pending_.clear();
	return keys;
}

void KeyDecoder::decode(std::vector<Key>& keys)
{
	size_t i = 0;
	while (i < pending_.size()) {
		const unsigned char byte = static_cast<unsigned char>(pending_[i]);
		if (byte == static_cast<unsigned char>(kEsc)) {
			if (i + 1 >= pending_.size())
				break; // Escape alone, or the start of a sequence
			const char kind_byte = pending_[i + 1];
			if (kind_byte == '[') {
				// CSI: parameter bytes, intermediate bytes, one final byte.
				size_t j = i + 2;
				int parameter = 0;
				while (j < pending_.size() && pending_[j] >= 0x30 && pending_[j] <= 0x3f) {
					if (pending_[j] >= '0' && pending_[j] <= '9' && parameter < 1000)
						parameter = parameter * 10 + (pending_[j] - '0');
					else if (pending_[j] == ';')
						parameter += 1000; // later parameters (modifiers) are not read
					j++;
				}
				while (j < pending_.size() && pending_[j] >= 0x20 && pending_[j] <= 0x2f)
					j++;
				if (j >= pending_.size())
					break;
				Key::Kind kind;
				if (csi_key(pending_[j], parameter % 1000, &kind))
					keys.push_back(Key{kind, ""});
				i = j + 1;
			} else if (kind_byte == 'O') {
				// SS3: the application-mode cursor keys.
				if (i + 2 >= pending_.size())
					break;
				Key::Kind kind;
				if (csi_key(pending_[i + 2], 0, &kind))
					keys.push_back(Key{kind, ""});
				i += 3;
			} else if (kind_byte == kEsc) {
				keys.push_back(Key{Key::Kind::kEscape, ""}); // Escape pressed twice
				i += 1;
			} else {
				i += 2; // Alt and a key: nothing here
			}
			continue;
		}
		Key::Kind kind;
		if (control_key(byte, &kind)) {
			keys.push_back(Key{kind, ""});
			i++;
		} else if (byte < 0x20) {
			i++;
		} else if (byte < 0x80) {
			keys.push_back(Key{Key::Kind::kChar, std::string(1, static_cast<char>(byte))});
			i++;
		} else {
			// A UTF-8 sequence: its lead byte gives its length. A stray
			// continuation or bad lead byte is dropped.
			size_t length = (byte & 0xe0) == 0xc0   ? 2
			                : (byte & 0xf0) == 0xe0 ? 3
			                : (byte & 0xf8) == 0xf0 ? 4
			                                        : 0;
			if (length == 0) {
				i++;
				continue;
			}
			if (i + length > pending_.size())
				break;
			bool valid = true;
			for (size_t k = 1; k < length; k++)
				valid = valid && (static_cast<unsigned char>(pending_[i + k]) & 0xc0) == 0x80;
			if (valid)
				keys.push_back(Key{Key::Kind::kChar, pending_.substr(i, length)});
			i += valid ? length : 1;
		}
	}
	pending_.erase(0, i);
}

} // namespace wellkit
