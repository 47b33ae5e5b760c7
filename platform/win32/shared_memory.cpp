// Named shared memory on Windows: the file-mapping calls themselves, with
// exactly the arguments the caller passes.
#include <windows.h>

#include "platform/shared_memory.h"

// Passes each call straight to the Win32 file-mapping function of the same name, casting the
// opaque PlatformHandle to HANDLE and the security pointer to LPSECURITY_ATTRIBUTES. The asserts
// check that the header's protection and access constants equal Windows's own, so callers may pass
// either.
static_assert(kPageReadWrite == PAGE_READWRITE);
static_assert(kFileMapAllAccess == FILE_MAP_ALL_ACCESS);

PlatformHandle PlatformCreateFileMappingA(PlatformHandle file, void* security_attributes, uint32_t protect,
                                          uint32_t size_high, uint32_t size_low, const char* name) {
    return CreateFileMappingA(static_cast<HANDLE>(file), static_cast<LPSECURITY_ATTRIBUTES>(security_attributes),
                              protect, size_high, size_low, name);
}

PlatformHandle PlatformOpenFileMappingA(uint32_t desired_access, int32_t inherit_handle, const char* name) {
    return OpenFileMappingA(desired_access, inherit_handle, name);
}

// With bytes 0, MapViewOfFile maps from the offset to the end of the mapping; offsets are split
// into high and low 32-bit halves as Windows takes them.
void* PlatformMapViewOfFile(PlatformHandle mapping, uint32_t desired_access, uint32_t offset_high, uint32_t offset_low,
                            size_t bytes) {
    return MapViewOfFile(static_cast<HANDLE>(mapping), desired_access, offset_high, offset_low, bytes);
}

// The BOOL results are returned as they are, so any nonzero value means success.
int32_t PlatformUnmapViewOfFile(const void* view) { return UnmapViewOfFile(view); }

int32_t PlatformCloseHandle(PlatformHandle handle) { return CloseHandle(static_cast<HANDLE>(handle)); }
