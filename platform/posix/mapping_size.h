/* The size of a block on Linux, for the tests that look at blocks others
 * made: Windows keeps a mapping's size to itself, the POSIX backend knows it
 * exactly. */
#ifndef PLATFORM_POSIX_MAPPING_SIZE_H
#define PLATFORM_POSIX_MAPPING_SIZE_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes a view of 0 bytes maps of the block behind a handle: the size
 * asked for, for a handle of PlatformCreateFileMappingA (a larger block is
 * mapped no further, a smaller one refused), the object's own size for one of
 * PlatformOpenFileMappingA. 0 for no handle. */
size_t PosixMappingSize(PlatformHandle mapping);

#ifdef __cplusplus
}
#endif

#endif
