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

bool find_siblings(const entry_ref& beside, size_t count,
                   const std::function<const char*(size_t)>& name_of,
                   const std::function<bool(size_t, const entry_ref&, bool)>& each)
{
	FolderNames listing;
	if (count >= kListedFrom) {
		std::shared_ptr<const FolderDescriptor> folder = RefIndex::held_entry(beside, nullptr);
		// Enough for the names in a folder that holds a few other entries
		// too, and no more: a listing of a large folder would cost more
		// than it saves.
		if (folder != nullptr)
			(void)listing.read(folder->fd(), 2 * count + 1024);
	}
	entry_ref ref;
	for (size_t i = 0; i < count; ++i) {
		ref.device = beside.device;
		ref.directory = beside.directory;
		const char* name = name_of(i);
		struct stat st;
		const bool named = ref.set_name(name) == B_OK;
		if (!named)
			(void)ref.set_name(nullptr);
		const bool exists = named && (listing.contains(name) || stat_for_ref(ref, &st) == B_OK);
		if (!each(i, ref, exists))
			return false;
	}
	return true;
}

} // namespace wellkit
