// Fuzz target: arbitrary bytes as the record of what `wellkit integrate`
// wrote. Whatever it holds, every path taken from it is absolute, inside
// the data, config or state home and free of "/../", "uca" is taken only
// for the user's uca.xml, and the record written back for what was taken
// reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "IntegrationRecord.h"
#include "XdgFolders.h"

const char fuzz_target::kName[] = "integration record fuzzer";
using fuzz_target::give_up;

namespace {

using wellkit::IntegrationRecord;

const wellkit::XdgFolders& folders()
{
	static const wellkit::XdgFolders made = [] {
		wellkit::XdgFolders homes;
		homes.data_home = "/home/u/.local/share";
		homes.config_home = "/home/u/.config";
		homes.state_home = "/home/u/.local/state";
		homes.config_dirs = {"/etc/xdg"};
		return homes;
	}();
	return made;
}

const std::string kUcaPath = "/home/u/.config/Thunar/uca.xml";

bool inside_a_home(const std::string& path)
{
	for (const std::string* home :
	     {&folders().data_home, &folders().config_home, &folders().state_home}) {
		if (path == *home || path.compare(0, home->size() + 1, *home + "/") == 0)
			return path.find("/../") == std::string::npos;
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string contents(reinterpret_cast<const char*>(data), size);
	const IntegrationRecord record =
	    wellkit::parse_integration_record(contents, folders(), kUcaPath);
	for (const std::vector<std::string>* paths : {&record.files, &record.folders}) {
		for (const std::string& path : *paths) {
			if (!inside_a_home(path))
				give_up("the record sends a removal outside the homes");
		}
	}
	const IntegrationRecord back = wellkit::parse_integration_record(
	    wellkit::integration_record_text(record, kUcaPath), folders(), kUcaPath);
	if (back.files != record.files || back.folders != record.folders ||
	    back.made_uca != record.made_uca || back.uca_seed != record.uca_seed)
		give_up("the record written back reads as another record");
	return 0;
}
