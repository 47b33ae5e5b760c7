/* The module's entry: what the platform's entry point calls each time the
 * system attaches the module to a process or detaches it (DllMain's job).
 * The module defines it (the gauge frame does); the platform only calls it.
 *   win32: DllMain calls it on every call, whatever the reason, and returns
 *          what it returns.
 *   posix: the loader's constructor and destructor call it with reason 1
 *          (attach) and 0 (detach); the instance is the module's embedded
 *          ResourceTable (posix/resource_table.h).
 *   fake:  tests of module code call it themselves. */
#ifndef PLATFORM_MODULE_ENTRY_H
#define PLATFORM_MODULE_ENTRY_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* instance: the module instance handle; reason: why the system calls
 * (DLL_PROCESS_ATTACH = 1, DLL_PROCESS_DETACH = 0, ...). */
int32_t ModuleEntry(ModuleInstance instance, uint32_t reason);

#ifdef __cplusplus
}
#endif

#endif
