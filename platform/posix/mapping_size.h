/* The size of a block on Linux, for the hosts and tools that show blocks
 * others made: Windows keeps a mapping's size to itself, the POSIX backend
 * knows it exactly. */
#ifndef PLATFORM_POSIX_MAPPING_SIZE_H
#define PLATFORM_POSIX_MAPPING_SIZE_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes of the block behind a handle of PlatformCreateFileMappingA or
 * PlatformOpenFileMappingA: its creator's size, which a view of 0 bytes maps
 * whole. 0 for no handle. */
size_t PosixMappingSize(PlatformHandle mapping);

#ifdef __cplusplus
}
#endif

#endif
