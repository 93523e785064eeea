// Sibling lookups on the ref index's held folders and folder listings.
#include "SiblingEntries.h"

#include "FolderNames.h"
#include "RefIndex.h"

#include <sys/stat.h>

#include <memory>

namespace wellkit {

namespace {

// From this many names on, the folder is listed once instead of each entry
// looked up on its own.
constexpr size_t kListedFrom = 64;

} // namespace

std::vector<SiblingEntry> find_siblings(const entry_ref& beside,
                                        const std::vector<const char*>& names)
{
	std::vector<SiblingEntry> entries(names.size());
	std::vector<bool> named(names.size());
	const entry_ref* some_named = nullptr;
	for (size_t i = 0; i < names.size(); ++i) {
		entries[i].ref.device = beside.device;
		entries[i].ref.directory = beside.directory;
		named[i] = entries[i].ref.set_name(names[i]) == B_OK;
		if (named[i] && some_named == nullptr)
			some_named = &entries[i].ref;
	}
	FolderNames listing;
	if (names.size() >= kListedFrom && some_named != nullptr) {
		std::shared_ptr<const FolderDescriptor> folder = RefIndex::held_entry(*some_named, nullptr);
		// Enough for the names in a folder that holds a few other entries
		// too, and no more: a listing of a large folder would cost more
		// than it saves.
		if (folder != nullptr)
			(void)listing.read(folder->fd(), 2 * names.size() + 1024);
	}
	for (size_t i = 0; i < names.size(); ++i) {
		struct stat st;
		entries[i].exists =
		    named[i] && (listing.contains(names[i]) || stat_for_ref(entries[i].ref, &st) == B_OK);
	}
	return entries;
}

} // namespace wellkit
