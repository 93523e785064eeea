// Limits and open modes of the Storage Kit.
#ifndef _STORAGE_DEFS_H
#define _STORAGE_DEFS_H

#include <SupportDefs.h>

#define B_DEV_NAME_LENGTH 128
#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH 256
#define B_MIME_TYPE_LENGTH 256
#define B_MAX_SYMLINKS 16

// BFile open modes: one access mode, plus any of the flags.
enum {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_FAIL_IF_EXISTS = 0x0100,
	B_CREATE_FILE = 0x0200,
	B_ERASE_FILE = 0x0400,
	B_OPEN_AT_END = 0x0800,
	// The stand-in's own flag: only a regular file at the path itself is
	// opened. A final symbolic link is refused (B_LINK_LIMIT), and so is
	// anything that is not a regular file (B_NOT_ALLOWED), without being
	// opened for its data; B_ERASE_FILE then empties the file in place.
	B_OPEN_NO_TRAVERSE = 0x1000,
};

#endif
