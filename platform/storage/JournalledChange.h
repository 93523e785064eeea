// The attribute changes BNode makes, journalled while an operation is
// (ChangeJournal.h). Internal to the stand-in.
#ifndef WELLKIT_JOURNALLED_CHANGE_H
#define WELLKIT_JOURNALLED_CHANGE_H

#include <SupportDefs.h>

#include <string>

#include "AttributeStore.h"

namespace wellkit {

class EarlierValues;

// The node's device and inode, from a stat of the very descriptor the
// change is made through (not of its path, which may name another file by
// then). A caller that keeps one for each descriptor it opens passes it:
// not yet known, the journal fills it in from its own stat at the first
// journalled change, and with it tells a new descriptor that has the same
// number and path as the last one (a file put in the other's place) from
// that one. With none, the journal knows a file by descriptor and path.
// earlier: what was read of the node's attributes ahead of its first
// change (null: nothing), which the journal takes in place of its own
// listing and reads unless this operation changed that file since it was
// read.
struct NodeIdentity {
	uint64 device = 0;
	uint64 inode = 0;
	bool known = false;
	const EarlierValues* earlier = nullptr;
};

// The journal's moment: a count of the changes it has made, stepped once
// each change is made, for an EarlierValues record read after it. false
// when no operation is being journalled (nothing needs reading ahead).
// Any thread may call it.
[[nodiscard]] bool journal_moment(uint64* moment);

// store.write(name, data, size), first recorded when an operation is being
// journalled; host_path is the node's path, identity the caller's record
// of its device and inode (nullptr: the journal looks each time it meets a
// new descriptor or path). When the record
// cannot be written the change is not made and the journal's failure is
// returned; a change that fails after its record was written takes the
// record back.
[[nodiscard]] status_t journalled_write(AttributeStore& store, const std::string& host_path,
                                        const char* name, const char* data, size_t size,
                                        NodeIdentity* identity = nullptr);

// The same for a host name made and checked already: the name recorded is
// host.name().
[[nodiscard]] status_t journalled_write(AttributeStore& store, const std::string& host_path,
                                        const AttributeStore::HostName& host, const char* data,
                                        size_t size, NodeIdentity* identity = nullptr);

// store.remove(name), recorded in the same way.
[[nodiscard]] status_t journalled_remove(AttributeStore& store, const std::string& host_path,
                                         const char* name, NodeIdentity* identity = nullptr);

} // namespace wellkit

#endif
