// Module loading on Windows: LoadLibraryA and GetProcAddress; the resource
// handle given to Install is the HMODULE, and bitmaps come from its BITMAP
// resources.
#include "host/module_library.h"

#include <windows.h>

#include <algorithm>

namespace {

// LoadLibraryA wants backslashes.
std::string WindowsPath(std::string path) {
    // The path is taken by value and every forward slash in it becomes a backslash, so the
    // caller's string is left unchanged.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace

ModuleLibrary::~ModuleLibrary() {
    // The module is freed first and RemoveCopy runs after it.
    if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
    RemoveCopy();
}

bool ModuleLibrary::Open(const std::string& path, bool private_copy, std::string* error) {
    std::string file;
    // PrepareFile settles which file gets loaded from path and private_copy, and it fills *error
    // itself when it fails.
    if (!PrepareFile(path, private_copy, &file, error)) return false;
    const std::string load_path = WindowsPath(file);
    HMODULE module = LoadLibraryA(load_path.c_str());
    if (module == nullptr) {
        *error = "cannot load: LoadLibraryA failed, error " + std::to_string(GetLastError());
        return false;
    }
    library_ = module;
    // A missing export gives null from GetProcAddress. Open still succeeds and leaves that pointer
    // null.
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(module, "Linkage"));
    import_table_ = reinterpret_cast<ModuleImportTable*>(GetProcAddress(module, "ImportTable"));
    // The HMODULE itself is the resource handle. FindModuleBitmap turns it back into an HMODULE.
    resources_ = reinterpret_cast<uintptr_t>(module);
    return true;
}

const char kModuleFileSuffix[] = ".dll";

uint32_t CurrentProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool FindModuleBitmap(uintptr_t resource_handle, int32_t id, ModuleBitmap* bitmap) {
    // MAKEINTRESOURCEA can carry only an id from 0 to 0xFFFF. A zero handle or an id outside that
    // range finds nothing.
    if (resource_handle == 0 || id < 0 || id > 0xFFFF) return false;  // resource ids are 16 bits
    HMODULE module = reinterpret_cast<HMODULE>(resource_handle);
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (info == nullptr) return false;
    HGLOBAL data = LoadResource(module, info);
    // LockResource is called only when LoadResource returned data. A null from either step means
    // there is no bitmap.
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr) return false;
    // A BITMAP resource holds the bitmap without its file header.
    *bitmap = {static_cast<const unsigned char*>(bytes), SizeofResource(module, info), BitmapForm::kInfoFirst};
    return true;
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length equal to MAX_PATH means the name was cut short, so an empty folder is returned
    // rather than a truncated path.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string program(path, length);
    // Both separators count. For example, "C:\app\run.exe" gives "C:\app"; with no separator, npos
    // keeps the whole name.
    return program.substr(0, program.find_last_of("\\/"));
}
