// The attribute changes BNode makes, journalled while an operation is
// (ChangeJournal.h). Internal to the stand-in.
#ifndef WELLKIT_JOURNALLED_CHANGE_H
#define WELLKIT_JOURNALLED_CHANGE_H

#include <SupportDefs.h>

#include <string>

#include "AttributeStore.h"

namespace wellkit {

// The node's device and inode, from a stat of the very descriptor the
// change is made through (not of its path, which may name another file by
// then). A caller that has one passes it, and the journal makes no stat of
// its own; it also tells the journal that a new descriptor with the same
// number and path is still the same file.
struct NodeIdentity {
	uint64 device = 0;
	uint64 inode = 0;
};

// store.write(name, data, size), first recorded when an operation is being
// journalled; host_path is the node's path, identity its device and inode
// when the caller knows them (nullptr: the journal looks). When the record
// cannot be written the change is not made and the journal's failure is
// returned; a change that fails after its record was written takes the
// record back.
[[nodiscard]] status_t journalled_write(AttributeStore& store, const std::string& host_path,
                                        const char* name, const char* data, size_t size,
                                        const NodeIdentity* identity = nullptr);

// store.remove(name), recorded in the same way.
[[nodiscard]] status_t journalled_remove(AttributeStore& store, const std::string& host_path,
                                         const char* name, const NodeIdentity* identity = nullptr);

} // namespace wellkit

#endif
