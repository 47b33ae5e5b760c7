/* What the POSIX backend knows of a block beyond the Windows-shaped calls,
 * for the hosts and tools that report on blocks: why it refused one, and
 * whether one was cut short under a view of this process. The modules never
 * ask: they carry on without a block they could not open. */
#ifndef PLATFORM_POSIX_BLOCK_STATUS_H
#define PLATFORM_POSIX_BLOCK_STATUS_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies into text (at most text_size bytes with its NUL) why the last
 * PlatformCreateFileMappingA, PlatformOpenFileMappingA or PlatformMapViewOfFile
 * of this thread refused what stands at a block's name (not a regular file, a
 * link, another user's, open to other users, smaller than asked for, its guard
 * held too long, no room to watch one more view), as a sentence; "" when that
 * call refused nothing (it succeeded, found no block, or failed otherwise), and
 * when another thread has made such a call since: the backend keeps one reason,
 * for the thread that called last. */
void PosixBlockRefusal(char* text, size_t text_size);

/* How long this copy of the backend waits for another party's guard or
 * exclusive lock on a block before it refuses the block (2000 ms unless set).
 * A party keeping to the protocol holds them for microseconds; a reader that
 * must not stall behind one that keeps them on and on (the web view, which
 * looks at the blocks every cycle) sets a short wait and looks again later. */
void PosixSetGuardWait(long milliseconds);

/* Nonzero when a view of the block "name" in this process lost its object
 * (someone cut the object short under it) and now holds zero bytes of its
 * holder's own; it stays so until that view is unmapped. */
int32_t PosixBlockBroken(const char* name);

/* Nonzero when the view at address, from PlatformMapViewOfFile, lost its
 * object in the same way. */
int32_t PosixViewBroken(const void* view);

#ifdef __cplusplus
}
#endif

#endif
