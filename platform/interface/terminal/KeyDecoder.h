// Turns the bytes a terminal sends in raw mode into keys. Escape sequences
// may arrive split over several reads: the decoder keeps an unfinished one
// until more bytes come or the caller gives up waiting (timeout()), when a
// lone Escape byte is the Escape key.
#ifndef WELLKIT_KEY_DECODER_H
#define WELLKIT_KEY_DECODER_H

#include <string>
#include <vector>

namespace wellkit {

struct Key {
	enum class Kind {
		kChar, // a printable character (text holds its bytes, UTF-8)
		kTab,
		kBackTab,
		kEnter,
		kEscape,
		kInterrupt, // Ctrl-C
		kUp,
		kDown,
		kLeft,
		kRight,
		kHome,
		kEnd,
		kBackspace,
		kDelete,
		kKillToEnd,   // Ctrl-K
		kKillToStart, // Ctrl-U
		kKillWord,    // Ctrl-W
		kRedraw,      // Ctrl-L
		kSuspend,     // Ctrl-Z
	};
	Kind kind;
	std::string text;
};

class KeyDecoder {
public:
	// The keys that `size` more bytes complete. Bytes that make no key
	// (other control bytes, unknown sequences, Alt combinations) are
	// dropped.
	std::vector<Key> feed(const char* data, size_t size);
	// True while an Escape byte waits for the rest of its sequence.
	bool waiting() const { return !pending_.empty(); }
	// No more bytes came: a lone Escape is the Escape key; the start of a
	// longer sequence is dropped.
	std::vector<Key> timeout();

private:
	// Decodes what pending_ holds as far as it goes.
	void decode(std::vector<Key>& keys);

	std::string pending_;
};

} // namespace wellkit

#endif
