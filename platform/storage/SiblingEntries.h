// Many entries of one folder looked up by name at once, for the host's
// selection: the folder is resolved once, and a long run of names is
// confirmed from one listing of the folder instead of a lookup each.
// Any thread may call it.
#ifndef WELLKIT_SIBLING_ENTRIES_H
#define WELLKIT_SIBLING_ENTRIES_H

#include <Entry.h>

#include <vector>

namespace wellkit {

// One entry asked about: its ref, and whether the entry exists.
struct SiblingEntry {
	entry_ref ref;
	bool exists = false;
};

// The entries called names[i] in the folder that `beside` names by its
// device and directory (its own name is not used), in the order given.
// Each gets its ref (device, directory and the name; the name is left out
// when it is no valid entry name) and whether the entry itself (a final
// link not followed) exists now. From 64 names on, the folder is listed
// once (at most about twice as many names as asked about) and an entry the
// listing does not show is looked up on its own. A name that is no valid
// entry name, or any name in a folder that is unknown or gone, does not
// exist.
std::vector<SiblingEntry> find_siblings(const entry_ref& beside,
                                        const std::vector<const char*>& names);

} // namespace wellkit

#endif
