// Fuzz target: arbitrary bytes as a file of the undo journal. Whatever it
// holds, the reader either names the damage or gives contents an undo can
// use as they are: every change names a file and recorded strings, every
// file an absolute path, and nothing follows an end record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "JournalFiles.h"

const char fuzz_target::kName[] = "undo journal fuzzer";
using fuzz_target::give_up;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string_view bytes(reinterpret_cast<const char*>(data), size);
	wellkit::JournalContents contents;
	std::string damage;
	const status_t status = wellkit::parse_journal(bytes, &contents, &damage);
	if (status != B_OK) {
		if (status != B_BAD_VALUE || damage.empty())
			give_up("a refusal without its reason");
		return 0;
	}
	if (!contents.recorded && (!contents.changes.empty() || !contents.files.empty()))
		give_up("changes in a file that recorded nothing");
	for (const wellkit::JournalContents::File& file : contents.files) {
		if (file.path.empty() || file.path[0] != '/')
			give_up("a file without an absolute path");
	}
	const size_t strings = contents.strings.size();
	for (const wellkit::JournalContents::Change& change : contents.changes) {
		if (change.file >= contents.files.size() || change.name >= strings ||
		    (change.before != wellkit::journal::kNoValue && change.before >= strings) ||
		    (change.after != wellkit::journal::kNoValue && change.after >= strings))
			give_up("a change that names what was not recorded");
	}
	return 0;
}
