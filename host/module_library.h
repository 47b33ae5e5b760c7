// Loading a gauge module's shared object and finding what a host binds to:
// the "Linkage" and "ImportTable" exports and the "ModuleResources" table
// whose address is the resource handle given to Install.
#pragma once

#include <stdint.h>

#include <string>

#include "frame/gauge_interface.h"

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads path. With private_copy the file is copied first and the copy is
    // loaded, so that one module can be loaded twice with separate globals,
    // as two DLLs would be. Returns false with what is wrong in *error (the
    // path not included).
    bool Open(const std::string& path, bool private_copy, std::string* error);

    ModuleLinkage* linkage() const { return linkage_; }
    ModuleImportTable* import_table() const { return import_table_; }
    uintptr_t resources() const { return resources_; }  // 0 when the module exports none

private:
    void* library_ = nullptr;
    std::string copy_path_;  // the private copy, removed on destruction
    ModuleLinkage* linkage_ = nullptr;
    ModuleImportTable* import_table_ = nullptr;
    uintptr_t resources_ = 0;
};
