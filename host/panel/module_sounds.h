// A module's sounds as the host sees them: its WAVE resources, read through
// the same resource calls the module plays them from, and which of them a
// buffer the module started holds (the module's sound backend reports the
// buffer's samples, not the resource they came from).
#pragma once

#include <stdint.h>

#include <vector>

struct ResourceTable;  // a Linux module's resources (platform/posix/resource_table.h)

namespace panel {

// A WAVE resource of a module: the whole file, and its samples within it.
// Both point into the module, valid while it is loaded.
struct ModuleSound {
    uint32_t id = 0;
    const uint8_t* file = nullptr;
    uint32_t file_size = 0;
    const uint8_t* samples = nullptr;  // the "data" chunk's body
    uint32_t sample_bytes = 0;
};

// The module's WAVE resources that read as RIFF WAVE with their samples, in
// the table's order; others are left out.
std::vector<ModuleSound> ModuleSounds(const ResourceTable* resources);

// The sound whose samples are exactly these bytes; null when none is.
const ModuleSound* SoundOfSamples(const std::vector<ModuleSound>& sounds, const void* samples, uint32_t bytes);

}  // namespace panel
