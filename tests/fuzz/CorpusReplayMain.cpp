// Runs a fuzz target's body in the ordinary build over its corpus: the
// files named on the command line and those of the folders named there
// (seeds and past findings).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CorpusFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
	std::vector<fuzz_replay::Input> inputs;
	if (!fuzz_replay::corpus_inputs(argc, argv, &inputs))
		return 1;
	for (const fuzz_replay::Input& input : inputs)
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.bytes.data()),
		                       input.bytes.size());
	printf("%zu inputs ran\n", inputs.size());
	return 0;
}
