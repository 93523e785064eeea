// Runs a fuzz target's body over seed inputs in the ordinary build: messages
// of every kind, their truncations and single-byte corruptions, and any
// files and folders named on the command line (the corpus: seeds and
// inputs a fuzzer found).
#include <Entry.h>
#include <Message.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CorpusFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string flattened(const BMessage& message)
{
	std::string flat(size_t(message.FlattenedSize()), '\0');
	if (message.Flatten(&flat[0], ssize_t(flat.size())) != B_OK)
		return std::string();
	return flat;
}

std::vector<std::string> seed_messages()
{
	BMessage empty;
	BMessage record;
	record.AddString("Korvendal-Wellkit-name", "META:email");
	record.AddString("Korvendal-Wellkit-value", "someone@example.com");
	record.AddString("Korvendal-Wellkit-name", "META:name");
	record.AddString("Korvendal-Wellkit-value", "");

	entry_ref ref(3, 42, "a file");
	BMessage every('full');
	every.AddInt32("ints", -1);
	every.AddInt32("ints", 8);
	every.AddBool("flag", false);
	every.AddPoint("winloc", BPoint(100, 200));
	every.AddRect("frame", BRect(0, 0, 400, 400));
	every.AddRef("refs", &ref);
	every.AddMessage("nested", &record);
	every.AddData("raw", B_RAW_TYPE, "\0\1\2", 3, false);
	std::string long_value(300, 'v');
	every.AddString("long", long_value.c_str());
	return {flattened(empty), flattened(record), flattened(every)};
}

void run(const std::string& input)
{
	LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

} // namespace

int main(int argc, char** argv)
{
	size_t runs = 0;
	for (const std::string& seed : seed_messages()) {
		for (size_t length = 0; length <= seed.size(); length++, runs++)
			run(seed.substr(0, length));
		for (size_t at = 0; at < seed.size(); at++, runs++) {
			std::string corrupt = seed;
			corrupt[at] = char(corrupt[at] ^ 0xA5);
			run(corrupt);
		}
	}
	std::vector<fuzz_replay::Input> inputs;
	if (!fuzz_replay::corpus_inputs(argc, argv, &inputs))
		return 1;
	for (const fuzz_replay::Input& input : inputs) {
		run(input.bytes);
		runs++;
	}
	printf("%zu inputs ran\n", runs);
	return 0;
}
