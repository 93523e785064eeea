// Fuzz target: arbitrary bytes from the terminal for the key decoder. The
// first byte chooses how the rest is cut into reads (every 1 to 8 bytes);
// the keys decoded from those reads (and the timeout after them) are the
// keys of the whole input fed at once, so an escape sequence split across
// reads decodes as it does whole. Every character key is one
// whole UTF-8 sequence of the input, and no key is made from more bytes
// than the input holds (ASan sees any read past them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "KeyDecoder.h"

const char fuzz_target::kName[] = "key decoder fuzzer";
using fuzz_target::give_up;

namespace {

using wellkit::Key;
using wellkit::KeyDecoder;

// Each read is copied into a buffer of its own size, so that a read past
// it is one ASan sees.
void feed_piece(KeyDecoder& decoder, const uint8_t* data, size_t size, std::vector<Key>* keys)
{
	std::vector<char> piece(data, data + size);
	for (Key& key : decoder.feed(piece.data(), piece.size()))
		keys->push_back(std::move(key));
}

void finish(KeyDecoder& decoder, std::vector<Key>* keys)
{
	for (Key& key : decoder.timeout())
		keys->push_back(std::move(key));
	if (decoder.waiting())
		give_up("the decoder still waits after the timeout");
}

bool same(const std::vector<Key>& a, const std::vector<Key>& b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i].kind != b[i].kind || a[i].text != b[i].text)
			return false;
	}
	return true;
}

bool whole_utf8(const std::string& text)
{
	const unsigned char lead = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
	const size_t length = lead < 0x80             ? 1
	                      : (lead & 0xe0) == 0xc0 ? 2
	                      : (lead & 0xf0) == 0xe0 ? 3
	                      : (lead & 0xf8) == 0xf0 ? 4
	                                              : 0;
	if (text.empty() || length != text.size() || (length == 1 && lead < 0x20))
		return false;
	for (size_t i = 1; i < text.size(); i++) {
		if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
			return false;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const unsigned cut_every = data[0] % 8 + 1;
	data++;
	size--;

	std::vector<Key> whole;
	KeyDecoder at_once;
	feed_piece(at_once, data, size, &whole);
	finish(at_once, &whole);

	std::vector<Key> cut;
	KeyDecoder in_reads;
	for (size_t at = 0; at < size; at += cut_every)
		feed_piece(in_reads, data + at, std::min<size_t>(cut_every, size - at), &cut);
	finish(in_reads, &cut);

	if (!same(whole, cut))
		give_up("the keys depend on how the bytes were cut into reads");
	size_t text_bytes = 0;
	for (const Key& key : whole) {
		if (key.kind == Key::Kind::kChar ? !whole_utf8(key.text) : !key.text.empty())
			give_up("a key's text is not one whole character");
		text_bytes += key.text.size();
	}
	if (text_bytes > size || whole.size() > size)
		give_up("more keys than the input has bytes for");
	return 0;
}
