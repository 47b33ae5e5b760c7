// Module loading on Windows: LoadLibraryA and GetProcAddress, the module's
// memory from its section headers; the resource handle given to Install is
// the HMODULE, and bitmaps come from its BITMAP resources.
#include "host/loading/module_library.h"

#include <windows.h>

#include <algorithm>

namespace panel {

namespace {

// LoadLibraryA wants backslashes.
std::string WindowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace

// FreeLibrary runs before RemoveCopy because Windows keeps a loaded DLL's file in use, so a
// private copy could not be deleted while it is still mapped.
ModuleLibrary::~ModuleLibrary() {
    if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
    RemoveCopy();
}

bool ModuleLibrary::Open(const std::string& path, bool private_copy, std::string* error) {
    std::string file;
    // file receives the path that is actually loaded, which may differ from path when private_copy
    // is set.
    if (!PrepareFile(path, private_copy, &file, error)) return false;
    const std::string load_path = WindowsPath(file);
    HMODULE module = LoadLibraryA(load_path.c_str());
    if (module == nullptr) {
        *error = "cannot load: LoadLibraryA failed, error " + std::to_string(GetLastError());
        return false;
    }
    // library_ is stored before the remaining checks, so if Open returns false after this point
    // the destructor still frees the module.
    library_ = module;
    ModuleImage image;
    // An HMODULE is the module's base address, so looking up the module that holds that address
    // finds the module itself.
    if (!ImageOf(module, &image)) {
        *error = "cannot find the module's memory";
        return false;
    }
    // GetProcAddress gives addresses of code; these two are data.
    const auto linkage = reinterpret_cast<void*>(GetProcAddress(module, "Linkage"));
    const auto import_table = reinterpret_cast<void*>(GetProcAddress(module, "ImportTable"));
    // GetProcAddress gives no sizes, so both exports are passed as kUnknownSize and are checked
    // against the image regions only by address.
    const std::string problem = ExportsProblem({linkage, kUnknownSize, import_table, kUnknownSize}, image);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    linkage_ = static_cast<ModuleLinkage*>(linkage);
    import_table_ = static_cast<ModuleImportTable*>(import_table);
    // The resource handle is the HMODULE itself, so after a successful Open it is never 0, and
    // FindModuleBitmap casts it back.
    resources_ = reinterpret_cast<uintptr_t>(module);
    return true;
}

bool ImageOf(const void* address, ModuleImage* image) {
    HMODULE module = nullptr;
    // FROM_ADDRESS treats the argument as an address inside a module rather than a name, and
    // UNCHANGED_REFCOUNT takes no reference, so nothing needs FreeLibrary afterwards.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return false;
    // The loader has read these headers already: they are sound.
    const auto base = reinterpret_cast<uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // e_lfanew is the offset of the NT headers from the module base.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<uintptr_t>(dos->e_lfanew));
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    image->regions.clear();
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& section = sections[i];
        // A VirtualSize of 0 falls back to the raw size: VirtualSize 0 with SizeOfRawData 0x400
        // gives a 0x400-byte region.
        const DWORD size = section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
        // VirtualAddress is relative to the base, and each region is the half-open range [begin,
        // begin + size).
        const uintptr_t begin = base + section.VirtualAddress;
        const DWORD flags = section.Characteristics;
        image->regions.push_back({begin, begin + size, (flags & IMAGE_SCN_MEM_READ) != 0,
                                  (flags & IMAGE_SCN_MEM_WRITE) != 0, (flags & IMAGE_SCN_MEM_EXECUTE) != 0});
    }
    return true;
}

const char kModuleFileSuffix[] = ".dll";

uint32_t CurrentProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool FindModuleBitmap(uintptr_t resource_handle, int32_t id, ModuleBitmap* bitmap) {
    if (resource_handle == 0 || id < 0 || id > 0xFFFF) return false;  // resource ids are 16 bits
    HMODULE module = reinterpret_cast<HMODULE>(resource_handle);
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (info == nullptr) return false;
    HGLOBAL data = LoadResource(module, info);
    // Resource memory belongs to the loaded module and is never freed or unlocked here, so the
    // bytes stay valid only while the module remains loaded.
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr) return false;
    // A BITMAP resource holds the bitmap without its file header.
    *bitmap = {static_cast<const unsigned char*>(bytes), SizeofResource(module, info), BitmapForm::kInfoFirst};
    return true;
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was truncated, so that case returns an empty string,
    // just as a failure does.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string program(path, length);
    // With no separator, find_last_of gives npos and the whole name is returned. For
    // "C:\t\run.exe" the result is "C:\t".
    return program.substr(0, program.find_last_of("\\/"));
}

}  // namespace panel
