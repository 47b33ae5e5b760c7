// The check a module's exports pass before a host reads or calls anything of
// them: a wrong or damaged file is reported instead of crashing the host.
//
// Every record the host reads must lie, whole and aligned, in the module's own
// memory (not merely in some mapped memory: a pointer into another library is
// as wrong as a junk one); records the host writes must lie in writable
// memory, routines and callbacks in the module's code; every list must end
// within the bounds the hosts read lists to, and counts must be sane. A module
// that passes is trusted like any code the host runs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace panel {

// One part of a loaded module's memory: a segment or a section.
struct ImageRegion {
    uintptr_t begin = 0;
    uintptr_t end = 0;  // one past the last byte
    bool readable = false;
    bool writable = false;  // as the module runs (not merely while it is relocated)
    bool executable = false;
};

// The memory one loaded module occupies.
struct ModuleImage {
    std::vector<ImageRegion> regions;
};

// Splits the region that holds address (if one does) in two at address, so
// that a range beginning or ending there can be given other permissions.
void SplitRegionAt(ModuleImage* image, uintptr_t address);

// The size an export has when the platform does not say (Windows exports carry
// no sizes; nor does code linked into the program itself).
constexpr size_t kUnknownSize = SIZE_MAX;

// What a module exports for the host to bind, and each export's size as its
// file declares it.
struct ModuleExports {
    const void* linkage = nullptr;
    size_t linkage_size = kUnknownSize;
    const void* import_table = nullptr;
    size_t import_table_size = kUnknownSize;
};

// Checks the exports, the gauge header and the element description against
// the module's memory. Returns "" when a host can bind the module and run it,
// else what is wrong (without the file's name).
std::string ExportsProblem(const ModuleExports& exports, const ModuleImage& image);

// More resources than this are taken as a count gone wrong.
constexpr uint32_t kMaxResourceEntries = 65536;

// Checks a Linux module's "ModuleResources" table of `size` bytes: the table,
// its entries, their type names and their data in the module's memory.
// Returns "" when it is sound, else what is wrong.
std::string ResourceTableProblem(const void* table, size_t size, const ModuleImage& image);

}  // namespace panel
