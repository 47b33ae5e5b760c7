// Module loading on Linux: dlopen, and bitmaps from the module's exported
// resource table.
#include "host/module_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/resource_table.h"

ModuleLibrary::~ModuleLibrary() {
    if (library_ != nullptr) dlclose(library_);
    RemoveCopy();
}

bool ModuleLibrary::Open(const std::string& path, bool private_copy, std::string* error) {
    std::string load_path;
    if (!PrepareFile(path, private_copy, &load_path, error)) return false;
    library_ = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* reason = dlerror();
        *error = std::string("cannot load: ") + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    linkage_ = static_cast<ModuleLinkage*>(dlsym(library_, "Linkage"));
    import_table_ = static_cast<ModuleImportTable*>(dlsym(library_, "ImportTable"));
    resources_ = reinterpret_cast<uintptr_t>(dlsym(library_, kModuleResourcesSymbol));
    return true;
}

const char kModuleFileSuffix[] = ".so";

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool FindModuleBitmap(uintptr_t resource_handle, int32_t id, ModuleBitmap* bitmap) {
    if (id < 0) return false;
    const auto* table = reinterpret_cast<const ResourceTable*>(resource_handle);
    const ResourceEntry* entry = FindResourceEntry(table, static_cast<uint32_t>(id), "BITMAP");
    if (entry == nullptr) return false;
    *bitmap = {entry->data, entry->size, BitmapForm::kFile};
    return true;
}

std::string ProgramFolder() {
    std::error_code failed;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string() : program.parent_path().string();
}
