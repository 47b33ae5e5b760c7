// The Linux module entry: the loader's constructor and destructor play the
// part of DllMain's attach and detach calls, handing the module's entry
// (platform/module_entry.h) the module's instance handle, which is the
// address of its embedded resource table.
#include "platform/module_entry.h"
#include "platform/posix/resource_table.h"

extern "C" const ResourceTable ModuleResources;

namespace {

enum : uint32_t {
    kProcessDetach = 0,
    kProcessAttach = 1
};

__attribute__((constructor)) void OnModuleLoad() {
    ModuleEntry(const_cast<ResourceTable*>(&ModuleResources), kProcessAttach);
}

__attribute__((destructor)) void OnModuleUnload() {
    ModuleEntry(const_cast<ResourceTable*>(&ModuleResources), kProcessDetach);
}

}  // namespace
