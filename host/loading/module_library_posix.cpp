// Module loading on Linux: dlopen, the module's memory from its program
// headers, the exports' sizes from its dynamic symbol table, and bitmaps from
// the module's exported resource table.
#include "host/loading/module_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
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

// The files of the modules loaded, each open while its module is loaded, for
// a copy of it loaded later to map its read-only pages from.
struct OpenModuleFile {
    const ModuleLibrary* library;
    int file;
    uint64_t code_fingerprint;
    off_t size;
};
// Never destroyed: a module may be let go by a static's destructor at exit.
std::mutex& open_files_lock = *new std::mutex;
std::vector<OpenModuleFile>& open_files = *new std::vector<OpenModuleFile>;  // guarded by open_files_lock

// Whether the whole pages at memory hold the same bytes as buffer (part
// bytes, a multiple of 8). The pages are read as they are: in a sanitized
// build a module's constants lie between poisoned guard bytes, which are
// bytes of the file all the same, so the reads here go unchecked.
__attribute__((no_sanitize("address"))) bool PagesHold(const unsigned char* memory, const unsigned char* buffer,
                                                       size_t part) {
    for (size_t at = 0; at < part; at += sizeof(uint64_t)) {
        uint64_t in_memory, in_buffer;
        __builtin_memcpy(&in_memory, memory + at, sizeof in_memory);
        __builtin_memcpy(&in_buffer, buffer + at, sizeof in_buffer);
        if (in_memory != in_buffer) return false;
    }
    return true;
}

// Whether the pages [begin, begin + length) hold the bytes of file at offset.
bool SameBytes(uintptr_t begin, size_t length, int file, off_t offset) {
    alignas(uint64_t) unsigned char buffer[16384];
    for (size_t done = 0; done < length;) {
        const size_t part = std::min(length - done, sizeof buffer);
        if (pread(file, buffer, part, offset + off_t(done)) != ssize_t(part) ||
            !PagesHold(reinterpret_cast<const unsigned char*>(begin + done), buffer, part))
            return false;
        done += part;
    }
    return true;
}

// Maps the pages [begin, begin + length) from file at offset in place of what
// is there, when file holds the same bytes there; what was mapped stays
// otherwise. Returns the bytes mapped.
size_t MapSameBytes(uintptr_t begin, size_t length, int protection, int file, off_t offset) {
    if (!SameBytes(begin, length, file, offset)) return 0;
    // Mapped elsewhere first and moved over in one step: the pages are never
    // missing, even to another thread running the module's code meanwhile.
    void* mapped = mmap(nullptr, length, protection, MAP_PRIVATE, file, offset);
    if (mapped == MAP_FAILED) return 0;
    if (mremap(mapped, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin)) == MAP_FAILED) {
        munmap(mapped, length);
        return 0;
    }
    return length;
}

// Maps the read-only pages of module (its code, its constants and
// the loader's tables, which relocation does not touch) from file, another
// copy of its file, where it holds the same bytes. Pages that a writable
// segment shares, and segments with zeroed memory past their file bytes, are
// left as they are. Returns the bytes mapped.
size_t ShareReadOnlyPages(const LoadedObject& module, int file) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto page_below = [&](uintptr_t address) { return address & ~(page - 1); };
    const auto page_above = [&](uintptr_t address) { return (address + page - 1) & ~(page - 1); };
    size_t shared = 0;
    for (const ElfW(Phdr) & segment : module.headers) {
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0 || segment.p_filesz != segment.p_memsz) continue;
        const uintptr_t start = module.base + segment.p_vaddr;
        uintptr_t begin = page_below(start), end = page_above(start + segment.p_memsz);
        for (const ElfW(Phdr) & other : module.headers) {
            if (other.p_type != PT_LOAD || (other.p_flags & PF_W) == 0) continue;
            const uintptr_t other_begin = page_below(module.base + other.p_vaddr);
            const uintptr_t other_end = page_above(module.base + other.p_vaddr + other.p_memsz);
            if (other_end <= begin || end <= other_begin) continue;
            if (other_begin <= begin)
                begin = std::min(end, other_end);
            else
                end = other_begin;
        }
        if (begin >= end) continue;
        const off_t offset = off_t(page_below(segment.p_offset) + (begin - page_below(start)));
        const int protection = PROT_READ | ((segment.p_flags & PF_X) != 0 ? PROT_EXEC : 0);
        shared += MapSameBytes(begin, end - begin, protection, file, offset);
    }
    return shared;
}

}  // namespace

ModuleLibrary::~ModuleLibrary() {
    if (file_ >= 0) {
        std::lock_guard<std::mutex> hold(open_files_lock);
        open_files.erase(std::remove_if(open_files.begin(), open_files.end(),
                                        [&](const OpenModuleFile& open) { return open.library == this; }),
                         open_files.end());
    }
    if (library_ != nullptr) dlclose(library_);
    if (file_ >= 0) close(file_);
    RemoveCopy();
}

bool ModuleLibrary::Open(const std::string& path, bool private_copy, std::string* error) {
    std::string load_path;
    if (!PrepareFile(path, private_copy, &load_path, error)) return false;
    file_ = open(load_path.c_str(), O_RDONLY | O_CLOEXEC);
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
    code_fingerprint_ = CodeFingerprint(image);
    sound_play_hook_setter_ = reinterpret_cast<SoundPlayHookSetter>(dlsym(library_, kSoundPlayHookSymbol));
    // A copy of a module loaded before shares its read-only pages.
    struct stat file_status;
    if (file_ >= 0 && fstat(file_, &file_status) == 0) {
        std::lock_guard<std::mutex> hold(open_files_lock);
        for (const OpenModuleFile& open : open_files)
            if (open.code_fingerprint == code_fingerprint_ && open.size == file_status.st_size) {
                shared_bytes_ = ShareReadOnlyPages(module, open.file);
                break;
            }
        open_files.push_back({this, file_, code_fingerprint_, file_status.st_size});
    }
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
