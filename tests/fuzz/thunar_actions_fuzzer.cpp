// Fuzz target: arbitrary bytes as Thunar's uca.xml. Text that does not
// parse gets a message with its line; text that parses merges Wellkit's
// actions in so that every byte outside them stays, in order, the result
// parses again with each of them once and every other action as it was,
// merging again changes nothing, and removing them from a file that held
// none gives the file back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileManagerMenus.h"
#include "FuzzTarget.h"
#include "ThunarActions.h"

const char fuzz_target::kName[] = "thunar actions fuzzer";
using fuzz_target::give_up;

namespace {

using wellkit::FileManagerMenus;
using wellkit::ThunarActions;

bool ours(const std::string& id)
{
	const std::string prefix = FileManagerMenus::kIdPrefix;
	return id.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> foreign_ids(const ThunarActions& actions)
{
	std::vector<std::string> ids;
	for (const std::string& id : actions.unique_ids()) {
		if (!ours(id))
			ids.push_back(id);
	}
	return ids;
}

// Whether every byte of `part` appears in `whole`, in the same order.
bool kept_in_order(const std::string& part, const std::string& whole)
{
	size_t at = 0;
	for (const char c : part) {
		at = whole.find(c, at);
		if (at == std::string::npos)
			return false;
		at++;
	}
	return true;
}

const std::vector<ThunarActions::Owned>& owned()
{
	static const std::vector<ThunarActions::Owned> actions = [] {
		std::vector<ThunarActions::Owned> made;
		for (const char* name : {"Dupwell", "Snipwell"}) {
			const std::string id = std::string(FileManagerMenus::kIdPrefix) + name;
			made.push_back({id, "<action>\n\t\t<name>" + std::string(name) +
			                        "</name>\n\t\t<unique-id>" + id +
			                        "</unique-id>\n\t\t<patterns>*</patterns>\n\t</action>"});
		}
		return made;
	}();
	return actions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	ThunarActions actions;
	std::string error;
	if (actions.parse(text, &error) != B_OK) {
		if (error.compare(0, 5, "line ") != 0 || !actions.unique_ids().empty())
			give_up("a refused file has no line in its message, or left actions behind");
		return 0;
	}
	const std::string removed = actions.merged(FileManagerMenus::kIdPrefix, {});
	const std::string merged = actions.merged(FileManagerMenus::kIdPrefix, owned());
	if (!kept_in_order(removed, merged))
		give_up("the merge lost bytes outside Wellkit's actions");

	ThunarActions again;
	if (again.parse(merged, &error) != B_OK)
		give_up("the merged file does not parse");
	if (foreign_ids(again) != foreign_ids(actions))
		give_up("the merge changed the other actions");
	std::vector<std::string> mine;
	for (const std::string& id : again.unique_ids()) {
		if (ours(id))
			mine.push_back(id);
	}
	if (mine.size() != owned().size())
		give_up("the merged file does not hold each of Wellkit's actions once");
	for (const ThunarActions::Owned& action : owned()) {
		size_t count = 0;
		for (const std::string& id : mine)
			count += id == action.unique_id ? 1 : 0;
		if (count != 1)
			give_up("the merged file does not hold each of Wellkit's actions once");
	}
	if (again.merged(FileManagerMenus::kIdPrefix, owned()) != merged)
		give_up("merging again changed the file");

	bool held_ours = false;
	for (const std::string& id : actions.unique_ids())
		held_ours = held_ours || ours(id);
	if (!held_ours && removed != text)
		give_up("removing from a file without Wellkit's actions changed it");
	return 0;
}
