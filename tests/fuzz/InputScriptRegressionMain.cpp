// Runs the input script fuzz target over seed scripts in the ordinary
// build: every action, each with wrong words, odd numbers and odd bytes,
// and the files and folders named on the command line (the corpus: seeds
// and inputs a fuzzer found).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CorpusFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const std::vector<std::string> kSeeds = {
    "",
    "click aaa 0\nclick aaa 1\ntype attr 1 edited\nclick about 3\n",
    "click tick\nclick tick\nclick about 3",
    "click aaa 99\nclick aaa 4294967296\nclick aaa -1\nclick nothing\nclick\nclick aaa 0 0\n",
    "type attr\ntype attr 0\ntype attr 0 \ntype attr 7 x\ntype about 0 text\nenter attr\n"
    "enter attr 1\nenter about\n",
    "move 1e39 0\nmove nan nan\nmove -5 -5\nmove 10\nmove 10 20 30\nmove 100000 100000\n",
    "answer 0\nanswer 5\nanswer\nanswer x\nclick about 0\nanswer 0\nanswer 0\n",
    "close\nclose\nclick aaa 0\ndump\n",
    "dump\ndump extra\n# a comment\n\n   \n\t\nunknown words here\n",
    "click aaa 0\r\nclick about 3\r\n",
    std::string("click \0aaa 0\nclick \xff\xfe 0\n", 25),
    "type attr 0 " + std::string(100000, 'x') + "\nclick aaa 0\nclick about 3\n",
    std::string(5000, '\n') + "close\n",
    "tick Author\nset Author Bob\nuntick Author\ntick Title\ntick Title\npress Copy\n",
    "press About\npress Oki\npress About\npress Nothing\npress\n",
    "tick\nuntick \"\nset \"Author\nset \"Author\"x y\ntick \"Title\" more\nset Nobody x\n"
    "set Author x\ntick bbb\npress Invert Selection\nset \"Author\" \"quoted\\\" text\"\n",
    "tick " + std::string(70000, 'n') + "\npress Copy\n",
    std::string("tick Author\0\npress Copy\n", 24),
};

} // namespace

int main(int argc, char** argv)
{
	size_t runs = 0;
	for (const std::string& seed : kSeeds) {
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
		runs++;
	}
	std::vector<fuzz_replay::Input> inputs;
	if (!fuzz_replay::corpus_inputs(argc, argv, &inputs))
		return 1;
	for (const fuzz_replay::Input& input : inputs) {
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.bytes.data()),
		                       input.bytes.size());
		runs++;
	}
	fprintf(stderr, "%zu inputs ran\n", runs);
	return 0;
}
