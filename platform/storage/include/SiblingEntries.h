// Many entries of one folder looked up by name at once, for the host's
// selection: the folder is resolved once, and a long run of names is
// confirmed from one listing of the folder instead of a lookup each.
// Any thread may call it.
#ifndef WELLKIT_SIBLING_ENTRIES_H
#define WELLKIT_SIBLING_ENTRIES_H

#include <Entry.h>

#include <cstddef>
#include <functional>

namespace wellkit {

// Looks up `count` entries by name in the folder that `beside` names by
// its device and directory (its own name is only a hint for finding the
// folder's held descriptor): for each i in order, `each(i, ref, exists)`
// gets the ref of the entry called name_of(i) (the device, the directory
// and that name; no name when memory for it runs out) and
// whether the entry itself (a final link not followed) exists now. The
// ref is reused from call to call. Stops as soon as `each` returns false,
// and returns false then; true when every entry was passed on.
//
// From 64 entries on, the folder is listed once (at most about twice as
// many names as asked about) and an entry the listing does not show is
// looked up on its own. A name that is no valid entry name, or any name in
// a folder that is unknown or gone, does not exist.
bool find_siblings(const entry_ref& beside, size_t count,
                   const std::function<const char*(size_t)>& name_of,
                   const std::function<bool(size_t, const entry_ref&, bool)>& each);

} // namespace wellkit

#endif
