// Module resources on Linux: the instance handle is the module's own
// ResourceTable, so finding, loading and locking are look-ups in it.
#include "platform/module_resources.h"
#include "platform/posix/resource_table.h"

ResourceInfo PlatformFindResourceA(ModuleInstance module, uint32_t id, const char* type) {
    const ResourceEntry* entry = FindResourceEntry(static_cast<const ResourceTable*>(module), id, type);
    return const_cast<ResourceEntry*>(entry);
}

ResourceData PlatformLoadResource(ModuleInstance module, ResourceInfo info) {
    return module != nullptr ? info : nullptr;
}

const void* PlatformLockResource(ResourceData data) {
    return data != nullptr ? static_cast<const ResourceEntry*>(data)->data : nullptr;
}

uint32_t PlatformSizeofResource(ModuleInstance module, ResourceInfo info) {
    return module != nullptr && info != nullptr ? static_cast<const ResourceEntry*>(info)->size : 0;
}
