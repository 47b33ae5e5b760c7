// Module loading on Linux: dlopen, the module's memory from its program
// headers, the exports' sizes from its dynamic symbol table, and bitmaps from
// the module's exported resource table.
#include "host/loading/module_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/posix/resource_table.h"

namespace panel {

namespace {

// The size the dynamic symbol table gives the symbol at address.
size_t ExportedSize(const void* address) {
    Dl_info info;
    void* symbol = nullptr;
    if (address == nullptr || dladdr1(address, &info, &symbol, RTLD_DL_SYMENT) == 0 || symbol == nullptr ||
        info.dli_saddr != address)
        return kUnknownSize;
    return static_cast<const ElfW(Sym)*>(symbol)->st_size;
}

// Takes the write permission from [begin, end): the part the loader makes
// read-only once it has relocated the module.
void MakeReadOnly(ModuleImage* image, uintptr_t begin, uintptr_t end) {
    SplitRegionAt(image, begin);
    SplitRegionAt(image, end);
    for (ImageRegion& region : image->regions)
        if (region.begin >= begin && region.end <= end) region.writable = false;
}

// A loaded object: where it is loaded and its program headers.
struct LoadedObject {
    uintptr_t base = 0;
    std::vector<ElfW(Phdr)> headers;
};

struct ObjectSearch {
    uintptr_t address;
    LoadedObject* object;
    bool found;
};

// dl_iterate_phdr's callback: when one of this object's loaded segments holds
// the address, this is the object.
int FindObject(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ObjectSearch*>(data);
    const ElfW(Phdr)* headers = info->dlpi_phdr;
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const uintptr_t begin = info->dlpi_addr + headers[i].p_vaddr;
        if (headers[i].p_type == PT_LOAD && search->address >= begin && search->address - begin < headers[i].p_memsz)
            holds = true;
    }
    if (!holds) return 0;
    search->object->base = info->dlpi_addr;
    search->object->headers.assign(headers, headers + info->dlpi_phnum);
    search->found = true;
    return 1;
}

// The loaded object that holds address; false when none does.
bool ObjectHolding(const void* address, LoadedObject* object) {
    ObjectSearch search{reinterpret_cast<uintptr_t>(address), object, false};
    dl_iterate_phdr(FindObject, &search);
    return search.found;
}

// The memory of object: its loaded segments, less the write permission of
// the part the loader makes read-only once it has relocated it.
void ImageOfObject(const LoadedObject& object, ModuleImage* image) {
    image->regions.clear();
    for (const ElfW(Phdr) & header : object.headers) {
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t begin = object.base + header.p_vaddr;
        image->regions.push_back({begin, begin + header.p_memsz, (header.p_flags & PF_R) != 0,
                                  (header.p_flags & PF_W) != 0, (header.p_flags & PF_X) != 0});
    }
    for (const ElfW(Phdr) & header : object.headers) {
        if (header.p_type != PT_GNU_RELRO) continue;
        const uintptr_t begin = object.base + header.p_vaddr;
        MakeReadOnly(image, begin, begin + header.p_memsz);
    }
}

}  // namespace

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
    // The module's own memory, found from its dynamic section: dlsym also
    // finds symbols of the libraries a module depends on.
    link_map* map = nullptr;
    LoadedObject module;
    if (dlinfo(library_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || !ObjectHolding(map->l_ld, &module)) {
        *error = "cannot find the module's memory";
        return false;
    }
    ModuleImage image;
    ImageOfObject(module, &image);
    void* linkage = dlsym(library_, "Linkage");
    void* import_table = dlsym(library_, "ImportTable");
    void* resources = dlsym(library_, kModuleResourcesSymbol);
    std::string problem =
        ExportsProblem({linkage, ExportedSize(linkage), import_table, ExportedSize(import_table)}, image);
    if (problem.empty() && resources != nullptr)
        problem = ResourceTableProblem(resources, ExportedSize(resources), image);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    linkage_ = static_cast<ModuleLinkage*>(linkage);
    import_table_ = static_cast<ModuleImportTable*>(import_table);
    resources_ = reinterpret_cast<uintptr_t>(resources);
    sound_play_hook_setter_ = reinterpret_cast<SoundPlayHookSetter>(dlsym(library_, kSoundPlayHookSymbol));
    return true;
}

bool ImageOf(const void* address, ModuleImage* image) {
    LoadedObject object;
    if (!ObjectHolding(address, &object)) return false;
    ImageOfObject(object, image);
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

}  // namespace panel
