// Finding a module's WAVE resources and the one a played buffer holds.
#include "host/panel/module_sounds.h"

#include <string.h>

#include "common/riff_wave.h"
#include "platform/module_resources.h"
#include "platform/posix/resource_table.h"

namespace panel {

std::vector<ModuleSound> ModuleSounds(const ResourceTable* resources) {
    std::vector<ModuleSound> sounds;
    // A null table gives an empty list.
    if (resources == nullptr) return sounds;
    // The platform resource calls take a ModuleInstance, and the resource table pointer itself
    // serves as one.
    ModuleInstance module = const_cast<ResourceTable*>(resources);
    for (uint32_t i = 0; i < resources->count; ++i) {
        const ResourceEntry& entry = resources->entries[i];
        // Only entries whose type is exactly "WAVE" are considered.
        if (entry.type == nullptr || strcmp(entry.type, "WAVE") != 0) continue;
        ResourceInfo info = PlatformFindResourceA(module, entry.id, "WAVE");
        ResourceData data = info != nullptr ? PlatformLoadResource(module, info) : nullptr;
        const void* bytes = data != nullptr ? PlatformLockResource(data) : nullptr;
        if (bytes == nullptr) continue;
        ModuleSound sound;
        sound.id = entry.id;
        sound.file = static_cast<const uint8_t*>(bytes);
        sound.file_size = PlatformSizeofResource(module, info);
        WaveView view{};
        // A resource that does not read as RIFF WAVE with a data chunk and its size is skipped.
        if (!ReadRiffWave(sound.file, sound.file_size, kWaveData | kWaveDataSize, &view)) continue;
        sound.samples = view.data;
        sound.sample_bytes = view.data_size;
        sounds.push_back(sound);
    }
    return sounds;
}

const ModuleSound* SoundOfSamples(const std::vector<ModuleSound>& sounds, const void* samples, uint32_t bytes) {
    // Sizes are compared before contents. A zero-byte request matches the first zero-byte sound
    // without any memcmp, and when two sounds share their samples, the first in the list wins.
    for (const ModuleSound& sound : sounds)
        if (sound.sample_bytes == bytes && (bytes == 0 || memcmp(sound.samples, samples, bytes) == 0)) return &sound;
    return nullptr;
}

}  // namespace panel
