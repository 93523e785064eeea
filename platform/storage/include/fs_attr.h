// What a node tells about one of its attributes.
#ifndef _FS_ATTR_H
#define _FS_ATTR_H

#include <SupportDefs.h>

struct attr_info {
	uint32 type; // the attribute's type code
	off_t size;  // the bytes stored
};

#endif
