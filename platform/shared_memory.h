/* Named shared memory, shaped like the Windows calls the modules make: every
 * backend takes exactly the arguments the Windows call takes.
 *   win32: CreateFileMappingA and friends.
 *   posix: POSIX shm objects with Windows semantics (see posix/shared_memory.cpp).
 *   fake:  in-process blocks with a call log and failure injection. */
#ifndef PLATFORM_SHARED_MEMORY_H
#define PLATFORM_SHARED_MEMORY_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kPageReadWrite = 4,         /* PAGE_READWRITE */
    kFileMapAllAccess = 0xF001F /* FILE_MAP_ALL_ACCESS */
};

/* Returns a handle to the block "name": a new zero-filled block of the given
 * size when none exists, otherwise the existing one with its own size.
 * Returns NULL on failure (a bad name included). */
PlatformHandle PlatformCreateFileMappingA(PlatformHandle file, void* security_attributes, uint32_t protect,
                                          uint32_t size_high, uint32_t size_low, const char* name);

/* Returns a handle to the existing block "name", creating nothing: NULL when
 * no one holds a block of that name, and on failure. inherit_handle is 0. */
PlatformHandle PlatformOpenFileMappingA(uint32_t desired_access, int32_t inherit_handle, const char* name);

/* Maps the whole block (bytes 0 means all); NULL on failure. */
void* PlatformMapViewOfFile(PlatformHandle mapping, uint32_t desired_access, uint32_t offset_high, uint32_t offset_low,
                            size_t bytes);

/* Both return nonzero on success. */
int32_t PlatformUnmapViewOfFile(const void* view);
int32_t PlatformCloseHandle(PlatformHandle handle);

#ifdef __cplusplus
}
#endif

#endif
