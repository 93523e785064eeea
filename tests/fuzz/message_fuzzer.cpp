// Fuzz target: arbitrary bytes as a flattened message. Whatever unflattens
// must flatten again and read back to the same bytes, and answer its finds
// alike in both forms; whatever does not must leave an empty message.
#include <Message.h>
#include <String.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message('orig');
	message.AddString("before", "x");
	status_t status = message.Unflatten(reinterpret_cast<const char*>(data), size);
	if (status != B_OK) {
		if (message.what != 0 || !message.IsEmpty())
			abort();
		return 0;
	}
	std::vector<char> first(size_t(message.FlattenedSize()));
	if (message.Flatten(first.data(), ssize_t(first.size())) != B_OK)
		abort();

	BMessage again;
	if (again.Unflatten(first.data(), first.size()) != B_OK)
		abort();
	std::vector<char> second(size_t(again.FlattenedSize()));
	if (again.Flatten(second.data(), ssize_t(second.size())) != B_OK || first != second)
		abort();

	// Every field answers the finds of its own type without trouble.
	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; again.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 item = 0; item < count; item++) {
			const void* bytes = nullptr;
			ssize_t length = 0;
			if (again.FindData(name, type, item, &bytes, &length) != B_OK)
				abort();
			const char* text = nullptr;
			const status_t found = again.FindString(name, item, &text);
			if (type == B_STRING_TYPE && found == B_OK && std::strlen(text) >= size_t(length))
				abort();
			// A string copied out holds the same text, up to the item's
			// first NUL, in both messages (one built by the reader, one by
			// flattening it again).
			for (const BMessage* source : {&message, &again}) {
				BString copied("kept");
				if (source->FindString(name, item, &copied) != found)
					abort();
				if (found == B_OK &&
				    (size_t(copied.Length()) != std::strlen(text) ||
				     std::memcmp(copied.String(), text, size_t(copied.Length())) != 0))
					abort();
			}
			BMessage nested;
			if (type == B_MESSAGE_TYPE && again.FindMessage(name, item, &nested) != B_OK)
				abort();
		}
		again.RemoveData(name, 0);
	}
	return 0;
}
