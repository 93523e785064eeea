// Fuzz target: arbitrary bytes as the clipboard's store file, decoded from
// memory as a lock loads it. Damaged contents give an empty message; any
// other gives a message that a commit writes back to bytes decoding to the
// same message, and whose attribute record the Paste add-on reads pair by
// pair, as many pairs as both fields have strings for, without trouble.
#include <Message.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ClipboardRecord.h"
#include "ClipboardStore.h"
#include "FuzzTarget.h"

const char fuzz_target::kName[] = "clipboard store fuzzer";
using fuzz_target::give_up;

namespace {

std::string flattened(const BMessage& message)
{
	std::string flat(size_t(message.FlattenedSize()), '\0');
	if (message.Flatten(&flat[0], ssize_t(flat.size())) != B_OK)
		give_up("a decoded message does not flatten");
	return flat;
}

int32 strings_in(const BMessage& message, const char* field)
{
	int32 count = 0;
	const char* text = nullptr;
	while (message.FindString(field, count, &text) == B_OK)
		count++;
	return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message('old ');
	message.AddString(kClipboardNameField, "left over");
	if (wellkit::ClipboardStore::decode(reinterpret_cast<const char*>(data), size, &message) !=
	    B_OK) {
		if (message.what != 0 || !message.IsEmpty())
			give_up("damaged contents left a message behind");
		return 0;
	}
	const std::string written = flattened(message);
	BMessage reloaded;
	if (wellkit::ClipboardStore::decode(written.data(), written.size(), &reloaded) != B_OK ||
	    flattened(reloaded) != written)
		give_up("the committed message does not decode to itself");

	// The Paste add-on's reading of the record: the first pair, then the
	// next, each taken away once read.
	const int32 names = strings_in(reloaded, kClipboardNameField);
	const int32 values = strings_in(reloaded, kClipboardValueField);
	int32 pairs = 0;
	const char* name = nullptr;
	const char* value = nullptr;
	while (reloaded.FindString(kClipboardNameField, &name) == B_OK &&
	       reloaded.FindString(kClipboardValueField, &value) == B_OK) {
		if (name == nullptr || value == nullptr)
			give_up("a pair has no text");
		pairs++;
		reloaded.RemoveData(kClipboardNameField, 0);
		reloaded.RemoveData(kClipboardValueField, 0);
	}
	// A field of another type under the record's name ends it at once.
	if (pairs > (names < values ? names : values))
		give_up("the record gave more pairs than its fields hold");
	return 0;
}
