/* Handle types shared by every platform seam header. */
#ifndef PLATFORM_TYPES_H
#define PLATFORM_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* PlatformHandle; /* a kernel object handle (Windows HANDLE) */
typedef void* ModuleInstance; /* the module instance handle (Windows HINSTANCE) */

#define kPlatformInvalidHandle ((PlatformHandle)(intptr_t)-1) /* INVALID_HANDLE_VALUE */

#ifdef __cplusplus
}
#endif

#endif
