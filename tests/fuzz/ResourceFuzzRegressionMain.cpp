// Runs the resource fuzz target's body in the ordinary build over the files
// and folders named on the command line (the corpus, and the built
// deliverables), their truncations and corruptions of their ELF and
// section headers and of their resource block.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CorpusFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const std::string& input)
{
	LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

uint64_t little(const std::string& s, size_t at, size_t width)
{
	uint64_t value = 0;
	for (size_t i = width; i-- > 0;)
		value = value << 8 | uint8_t(s[at + i]);
	return value;
}

// Every byte of [from, to) set to a few telling values, one at a time, and
// put back afterwards (in place: the files are megabytes long).
void corrupt_range(std::string& file, size_t from, size_t to)
{
	static const uint8_t kValues[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
	for (size_t at = from; at < to && at < file.size(); at++) {
		const char original = file[at];
		for (const uint8_t value : kValues) {
			file[at] = char(value);
			run(file);
		}
		file[at] = original;
	}
}

void exercise(std::string file)
{
	run(file);
	for (size_t length = 0; length < 128 && length < file.size(); length++)
		run(file.substr(0, length));
	for (size_t step = file.size() / 64 + 1, length = 0; length < file.size(); length += step)
		run(file.substr(0, length));
	corrupt_range(file, 0, 64);
	// A 64-bit little-endian ELF file: its section headers and the block.
	if (file.size() < 64 || file.compare(0, 6,
	                                     "\x7f"
	                                     "ELF\x02\x01") != 0)
		return;
	const uint64_t shoff = little(file, 0x28, 8);
	const uint64_t shnum = little(file, 0x3c, 2);
	if (shoff < file.size())
		corrupt_range(file, size_t(shoff), size_t(shoff + shnum * 64));
	const size_t block = file.find("WKRS\x01\0\0\0", 0, 8);
	if (block != std::string::npos)
		corrupt_range(file, block, block + 160);
}

} // namespace

int main(int argc, char** argv)
{
	run("");
	run("\x7f"
	    "ELF");
	std::vector<fuzz_replay::Input> inputs;
	if (!fuzz_replay::corpus_inputs(argc, argv, &inputs))
		return 1;
	for (const fuzz_replay::Input& input : inputs)
		exercise(input.bytes);
	const size_t read = inputs.size();
	std::printf("resource_fuzzer: %zu file(s) and their variants read without fault\n", read);
	return 0;
}
