// Fuzz target: arbitrary bytes as the host's command line, cut into
// arguments at every NUL byte. The line either parses, into a command whose
// paths are arguments of the line itself, or gets a usage message, which
// is plain text whatever the arguments held (they are shown escaped).
#include <TextEscaping.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "HostCommand.h"

const char fuzz_target::kName[] = "host command fuzzer";
using fuzz_target::give_up;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Each argument is copied into a buffer of its own, so that a read past
	// one is one ASan sees.
	std::vector<std::vector<char>> words(1, std::vector<char>{'w', 'e', 'l', 'l', 'k', 'i', 't'});
	std::vector<char> word;
	for (size_t i = 0; i <= size; i++) {
		if (i == size || data[i] == '\0') {
			if (i < size || !word.empty())
				words.push_back(word);
			word.clear();
		} else {
			word.push_back(char(data[i]));
		}
	}
	std::vector<const char*> argv;
	for (std::vector<char>& each : words) {
		each.push_back('\0');
		argv.push_back(each.data());
	}
	argv.push_back(nullptr);

	wellkit::HostCommand command;
	std::string error;
	const int argc = int(argv.size() - 1);
	if (!wellkit::HostCommand::parse(argc, argv.data(), &command, &error)) {
		if (error.empty())
			give_up("a refused command line got no message");
		if (!wellkit::is_plain_text(error))
			give_up("a message holds a control character or a byte of no character");
		return 0;
	}
	if (!error.empty())
		give_up("a command line that parsed got a message");
	for (const char* path : command.paths) {
		bool among = false;
		for (int i = 1; i < argc && !among; i++)
			among = path == argv[size_t(i)];
		if (!among)
			give_up("a path is not one of the command line's arguments");
	}
	if (command.mode == wellkit::HostCommand::Mode::kRun && command.addon.empty())
		give_up("a run without an add-on parsed");
	return 0;
}
