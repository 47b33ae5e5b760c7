// Module resources on Windows: the DLL's own resources, found through its
// instance handle. The id is an integer resource name (MAKEINTRESOURCE).
#include <windows.h>

#include "platform/module_resources.h"

ResourceInfo PlatformFindResourceA(ModuleInstance module, uint32_t id, const char* type) {
    return FindResourceA(static_cast<HMODULE>(module), MAKEINTRESOURCEA(id), type);
}

ResourceData PlatformLoadResource(ModuleInstance module, ResourceInfo info) {
    return LoadResource(static_cast<HMODULE>(module), static_cast<HRSRC>(info));
}

const void* PlatformLockResource(ResourceData data) { return LockResource(static_cast<HGLOBAL>(data)); }

uint32_t PlatformSizeofResource(ModuleInstance module, ResourceInfo info) {
    return SizeofResource(static_cast<HMODULE>(module), static_cast<HRSRC>(info));
}
