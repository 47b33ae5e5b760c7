// Fake module resources: the instance handle is a ResourceTable the test
// built; every call is logged and can be made to fail.
#include "platform/fake/fake_platform.h"
#include "platform/module_resources.h"
#include "platform/posix/resource_table.h"

using fake::Arg;

ResourceInfo PlatformFindResourceA(ModuleInstance module, uint32_t id, const char* type) {
    if (fake::RecordCall("FindResourceA", {Arg(module), id}, type != nullptr ? type : "")) return nullptr;
    return const_cast<ResourceEntry*>(FindResourceEntry(static_cast<const ResourceTable*>(module), id, type));
}

ResourceData PlatformLoadResource(ModuleInstance module, ResourceInfo info) {
    if (fake::RecordCall("LoadResource", {Arg(module), Arg(info)})) return nullptr;
    return info;
}

const void* PlatformLockResource(ResourceData data) {
    if (fake::RecordCall("LockResource", {Arg(data)})) return nullptr;
    return data != nullptr ? static_cast<const ResourceEntry*>(data)->data : nullptr;
}

uint32_t PlatformSizeofResource(ModuleInstance module, ResourceInfo info) {
    if (fake::RecordCall("SizeofResource", {Arg(module), Arg(info)})) return 0;
    return info != nullptr ? static_cast<const ResourceEntry*>(info)->size : 0;
}
