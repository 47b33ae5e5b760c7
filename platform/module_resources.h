/* A module's own resources (bitmaps, the click sound), found through its
 * instance handle, shaped like FindResourceA / LoadResource / LockResource.
 *   win32: the real calls on the DLL's resources.
 *   posix: the module's embedded ResourceTable (posix/resource_table.h).
 *   fake:  a table the test sets, with a call log and failure injection. */
#ifndef PLATFORM_MODULE_RESOURCES_H
#define PLATFORM_MODULE_RESOURCES_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ResourceInfo; /* what PlatformFindResourceA gives (HRSRC) */
typedef void* ResourceData; /* what PlatformLoadResource gives (HGLOBAL) */

/* type is a resource type name such as "WAVE"; NULL when there is no such resource. */
ResourceInfo PlatformFindResourceA(ModuleInstance module, uint32_t id, const char* type);
ResourceData PlatformLoadResource(ModuleInstance module, ResourceInfo info);
/* The resource's bytes, valid while the module is loaded; NULL on failure. */
const void* PlatformLockResource(ResourceData data);
/* The resource's size in bytes (SizeofResource); 0 on failure. */
uint32_t PlatformSizeofResource(ModuleInstance module, ResourceInfo info);

#ifdef __cplusplus
}
#endif

#endif
