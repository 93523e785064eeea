// The attribute changes BNode makes, journalled while an operation is
// (ChangeJournal.h). Internal to the stand-in.
#ifndef WELLKIT_JOURNALLED_CHANGE_H
#define WELLKIT_JOURNALLED_CHANGE_H

#include <SupportDefs.h>

#include <string>

#include "AttributeStore.h"

namespace wellkit {

// store.write(name, data, size), first recorded when an operation is being
// journalled; host_path is the node's path. When the record cannot be
// written the change is not made and the journal's failure is returned;
// a change that fails after its record was written takes the record back.
[[nodiscard]] status_t journalled_write(AttributeStore& store, const std::string& host_path,
                                        const char* name, const char* data, size_t size);

// store.remove(name), recorded in the same way.
[[nodiscard]] status_t journalled_remove(AttributeStore& store, const std::string& host_path,
                                         const char* name);

} // namespace wellkit

#endif
