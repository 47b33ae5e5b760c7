/* What the POSIX backend knows of a block beyond the Windows-shaped calls,
 * for the hosts and tools that report on blocks: why it refused one. The
 * modules never ask: they carry on without a block they could not open. */
#ifndef PLATFORM_POSIX_BLOCK_STATUS_H
#define PLATFORM_POSIX_BLOCK_STATUS_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why the last PlatformCreateFileMappingA, PlatformOpenFileMappingA or
 * PlatformMapViewOfFile of this thread refused what stands at a block's name
 * (not a regular file, a link, another user's, open to other users, smaller
 * than asked for, its guard held too long), as a sentence; "" when that call
 * refused nothing (it succeeded, found no block, or failed otherwise). */
const char* PosixBlockRefusal(void);

#ifdef __cplusplus
}
#endif

#endif
