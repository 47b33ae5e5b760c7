// Loading a gauge module and finding what a host binds to: the "Linkage" and
// "ImportTable" exports, checked against the module's own memory before
// anything of them is used (host/module_check.h), and the resource handle
// given to Install, through which the host finds the module's bitmaps.
//
// What loading does alike everywhere (the file check, the private copy) is in
// module_library.cpp; each platform has the rest, picked by the build:
//   module_library_posix.cpp: dlopen; the module's memory from its program
//     headers and the exports' sizes from its dynamic symbol table; the
//     resource handle is the address of its exported "ModuleResources" table;
//     a module that plays sound exports the setter of its play hook.
//   module_library_win32.cpp: LoadLibraryA; the module's memory from its
//     section headers (PE exports carry no sizes); the resource handle is the
//     HMODULE, whose BITMAP resources FindResourceA finds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "frame/gauge_interface.h"
#include "host/loading/bitmap.h"
#include "host/loading/module_check.h"
#include "platform/sound_hook.h"

namespace panel {

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads path and checks what it exports (ExportsProblem). With
    // private_copy the file is copied first and the copy is loaded, so that
    // one module can be loaded twice with separate globals, as two DLLs would
    // be. Returns false with what is wrong in *error (the path not included).
    bool Open(const std::string& path, bool private_copy, std::string* error);

    ModuleLinkage* linkage() const { return linkage_; }
    ModuleImportTable* import_table() const { return import_table_; }
    uintptr_t resources() const { return resources_; }  // 0 when the module carries none
    // Where the host registers its hook for the module's sounds; null when
    // the module plays none (and always on Windows).
    SoundPlayHookSetter sound_play_hook_setter() const { return sound_play_hook_setter_; }

private:
    // Checks that path exists and, with private_copy, copies it; *file is the
    // file to load. Shared by every platform.
    bool PrepareFile(const std::string& path, bool private_copy, std::string* file, std::string* error);
    void RemoveCopy();

    void* library_ = nullptr;
    std::string copy_path_;  // the private copy, removed on destruction
    ModuleLinkage* linkage_ = nullptr;
    ModuleImportTable* import_table_ = nullptr;
    uintptr_t resources_ = 0;
    SoundPlayHookSetter sound_play_hook_setter_ = nullptr;
};

// The memory of the loaded module (or program) that holds address; false when
// none does.
bool ImageOf(const void* address, ModuleImage* image);

// Checks module code linked into this program the way Open checks a loaded
// module, with the exports' sizes unknown: "" when a host can bind it, else
// what is wrong.
std::string LinkedModuleProblem(const ModuleLinkage* linkage, const ModuleImportTable* import_table);

// How a module's file is named on this platform: ".so" or ".dll".
extern const char kModuleFileSuffix[];

// The running process's id, which names its private copies apart from others'.
uint32_t CurrentProcessId();

// A bitmap resource's bytes, valid while the module is loaded, and the form
// they come in (a BMP file on Linux, the info header first on Windows).
struct ModuleBitmap {
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    BitmapForm form = BitmapForm::kFile;
};

// The module's bitmap resource with this id, through the resource handle it
// was installed with; false when there is none (or the handle is 0).
bool FindModuleBitmap(uintptr_t resource_handle, int32_t id, ModuleBitmap* bitmap);

// The folder of the running program; empty when it cannot be told.
std::string ProgramFolder();

}  // namespace panel
