// Out-of-line destructor so that the class's vtable lives in one object.
#include "Archivable.h"

BArchivable::~BArchivable() = default;
