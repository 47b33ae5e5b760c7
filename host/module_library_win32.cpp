// Module loading on Windows: LoadLibraryA and GetProcAddress; the resource
// handle given to Install is the HMODULE, and bitmaps come from its BITMAP
// resources.
#include "host/module_library.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

namespace {

// LoadLibraryA wants backslashes.
std::string WindowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace

ModuleLibrary::~ModuleLibrary() {
    if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
    if (!copy_path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(copy_path_, ignored);
    }
}

bool ModuleLibrary::Open(const std::string& path, bool private_copy, std::string* error) {
    std::error_code failed;
    if (!std::filesystem::exists(path, failed)) {
        *error = "no such file";
        return false;
    }
    std::string load_path = WindowsPath(path);
    if (private_copy) {
        static int copies = 0;
        std::filesystem::path copy =
            std::filesystem::temp_directory_path(failed) /
            ("gauge-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++copies) + ".dll");
        if (!failed)
            std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) {
            *error = "cannot copy: " + failed.message();
            return false;
        }
        copy_path_ = copy.string();
        load_path = WindowsPath(copy_path_);
    }
    HMODULE module = LoadLibraryA(load_path.c_str());
    if (module == nullptr) {
        *error = "cannot load: LoadLibraryA failed, error " + std::to_string(GetLastError());
        return false;
    }
    library_ = module;
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(module, "Linkage"));
    import_table_ = reinterpret_cast<ModuleImportTable*>(GetProcAddress(module, "ImportTable"));
    resources_ = reinterpret_cast<uintptr_t>(module);
    return true;
}

const char kModuleFileSuffix[] = ".dll";

bool FindModuleBitmap(uintptr_t resource_handle, int32_t id, ModuleBitmap* bitmap) {
    if (resource_handle == 0 || id < 0 || id > 0xFFFF) return false;  // resource ids are 16 bits
    HMODULE module = reinterpret_cast<HMODULE>(resource_handle);
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (info == nullptr) return false;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr) return false;
    // A BITMAP resource holds the bitmap without its file header.
    *bitmap = {static_cast<const unsigned char*>(bytes), SizeofResource(module, info), BitmapForm::kInfoFirst};
    return true;
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::string program(path, length);
    return program.substr(0, program.find_last_of("\\/"));
}
