// Type codes of message fields and attributes: four characters stored as a
// 32-bit integer, first character in the most significant byte.
#ifndef _TYPE_CONSTANTS_H
#define _TYPE_CONSTANTS_H

enum {
	B_BOOL_TYPE = 'BOOL',
	B_INT32_TYPE = 'LONG',
	B_MESSAGE_TYPE = 'MSGG',
	B_MIME_STRING_TYPE = 'MIMS',
	B_POINT_TYPE = 'BPNT',
	B_RAW_TYPE = 'RAWT',
	B_RECT_TYPE = 'RECT',
	B_REF_TYPE = 'RREF',
	B_STRING_TYPE = 'CSTR',
	B_ANY_TYPE = 'ANYT',
};

#endif
