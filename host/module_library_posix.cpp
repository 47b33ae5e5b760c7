// Module loading on Linux: dlopen, the module's memory from its program
// headers, the exports' sizes from its dynamic symbol table, and bitmaps from
// the module's exported resource table.
#include "host/module_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>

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

struct ImageSearch {
    uintptr_t address;
    ModuleImage* image;
    bool found;
};

// dl_iterate_phdr's callback: when one of this object's loaded segments holds
// the address, its segments are the image.
int CollectImage(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ImageSearch*>(data);
    const ElfW(Phdr)* headers = info->dlpi_phdr;
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const uintptr_t begin = info->dlpi_addr + headers[i].p_vaddr;
        if (headers[i].p_type == PT_LOAD && search->address >= begin && search->address - begin < headers[i].p_memsz)
            holds = true;
    }
    if (!holds) return 0;
    ModuleImage* image = search->image;
    image->regions.clear();
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = headers[i];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        image->regions.push_back({begin, begin + header.p_memsz, (header.p_flags & PF_R) != 0,
                                  (header.p_flags & PF_W) != 0, (header.p_flags & PF_X) != 0});
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = headers[i];
        if (header.p_type != PT_GNU_RELRO) continue;
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        MakeReadOnly(image, begin, begin + header.p_memsz);
    }
    search->found = true;
    return 1;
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
    ModuleImage image;
    if (dlinfo(library_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || !ImageOf(map->l_ld, &image)) {
        *error = "cannot find the module's memory";
        return false;
    }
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
    code_fingerprint_ = CodeFingerprint(image);
    sound_play_hook_setter_ = reinterpret_cast<SoundPlayHookSetter>(dlsym(library_, kSoundPlayHookSymbol));
    return true;
}

bool ImageOf(const void* address, ModuleImage* image) {
    ImageSearch search{reinterpret_cast<uintptr_t>(address), image, false};
    dl_iterate_phdr(CollectImage, &search);
    return search.found;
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
