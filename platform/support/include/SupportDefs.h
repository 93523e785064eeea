// Basic types of the platform API: fixed-width integers, status_t and the
// type codes. Every public header of the stand-in includes this one.
#ifndef _SUPPORT_DEFS_H
#define _SUPPORT_DEFS_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

// Result of every platform call that can fail: B_OK (0) or a negative
// error code from Errors.h.
typedef int32 status_t;
typedef uint32 type_code;

#include <Errors.h>
#include <TypeConstants.h>

#endif
