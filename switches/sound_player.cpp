// Playing a module's WAVE resource: device, cache, buffer making and the
// recovery of a buffer whose memory was lost.
#include "switches/sound_player.h"

#include <string.h>

#include "frame/gauge_module.h"
#include "platform/module_resources.h"

// The player starts with no device, first_use set and an empty cache and overflow, and only
// PlaySoundResource and BufferFor change it.
SoundPlayer gSoundPlayer = kSoundPlayerAtLoad;

namespace {

constexpr char kWaveResourceType[] = "WAVE";

// Only the low 16 bits name the resource, but the cache compares the whole 32-bit id, so 3001 and
// 0x10000 | 3001 play the same WAVE through two separate buffers.
uint16_t ResourceIdOf(uint32_t sound_id) { return static_cast<uint16_t>(sound_id & 0xFFFFu); }

// The buffer of sound_id, made and kept when it has none yet; null when it
// cannot be made.
SoundBuffer BufferFor(SoundPlayer& player, uint32_t sound_id) {
    SoundCache& cache = player.cache;
    // Lookup order is the cache entries, then the overflow entry; only a miss in both makes a new
    // buffer.
    for (uint32_t i = 0; i < cache.count; ++i)
        if (cache.entries[i].sound_id == sound_id) return cache.entries[i].buffer;
    if (player.overflow.buffer != nullptr && player.overflow.sound_id == sound_id) return player.overflow.buffer;

    SoundBuffer buffer = MakeSoundBuffer(player.device, ResourceIdOf(sound_id));
    if (buffer == nullptr) return nullptr;
    // The first four distinct ids fill the cache for good. A fifth goes to overflow, and a sixth
    // releases the fifth's buffer before taking its place.
    if (cache.count < kSoundCacheEntries) {
        cache.entries[cache.count++] = {sound_id, buffer};
    } else {
        if (player.overflow.buffer != nullptr) PlatformSoundBufferRelease(player.overflow.buffer);
        player.overflow = {sound_id, buffer};
    }
    return buffer;
}

SoundResult StartFromBeginning(SoundBuffer buffer) {
    // Rewinding first makes a click that comes while the last one still plays start over from its
    // first sample.
    PlatformSoundBufferSetCurrentPosition(buffer, 0);
    return PlatformSoundBufferPlay(buffer, 0, 0, 0);
}

}  // namespace

void PlaySoundResource(uint32_t sound_id) {
    SoundPlayer& player = gSoundPlayer;
    // first_use is cleared before the attempt, so a device that cannot be made is never tried
    // again and every later call returns at the null-device check.
    if (player.first_use) {
        player.first_use = false;
        SoundDevice device = nullptr;
        if (PlatformDirectSoundCreate(nullptr, &device, nullptr) != kSoundOk) return;
        player.device = device;
        // The window in the foreground now is the one the pilot clicked in.
        if (PlatformDirectSoundSetCooperativeLevel(device, PlatformGetForegroundWindow(), kSoundCooperativeNormal) !=
            kSoundOk)
            return;
    } else if (player.device == nullptr) {
        return;
    }

    SoundBuffer buffer = BufferFor(player, sound_id);
    if (buffer == nullptr) return;

    if (StartFromBeginning(buffer) != kSoundErrBufferLost) return;
    // One recovery per play; what the second start gives ends the play either way.
    if (PlatformSoundBufferRestore(buffer) != kSoundOk) return;
    if (!RecoverSoundBuffer(buffer, ResourceIdOf(sound_id))) return;
    StartFromBeginning(buffer);
}

SoundBuffer MakeSoundBuffer(SoundDevice device, uint16_t resource_id) {
    WaveView wave{};
    // A new buffer needs the format as well as the data and its size; recovery asks for only the
    // data and its size.
    if (!OpenWaveResource(ModuleInstanceHandle(), resource_id, kWaveFormat | kWaveData | kWaveDataSize, &wave))
        return nullptr;
    const SoundBufferDescription description = {sizeof(SoundBufferDescription), kSoundBufferFlags, wave.data_size, 0,
                                                wave.format};
    SoundBuffer buffer = nullptr;
    // A negative result or a null buffer both count as failure, and nothing is held.
    if (PlatformDirectSoundCreateSoundBuffer(device, &description, &buffer, nullptr) < 0 || buffer == nullptr)
        return nullptr;
    // A buffer that cannot be filled is released here, so the caller never caches an empty one.
    if (!WriteBufferData(buffer, wave.data, wave.data_size)) {
        PlatformSoundBufferRelease(buffer);
        return nullptr;
    }
    return buffer;
}

bool RecoverSoundBuffer(SoundBuffer buffer, uint16_t resource_id) {
    WaveView wave{};
    if (!OpenWaveResource(ModuleInstanceHandle(), resource_id, kWaveData | kWaveDataSize, &wave)) return false;
    if (PlatformSoundBufferRestore(buffer) < 0) return false;
    return WriteBufferData(buffer, wave.data, wave.data_size);
}

bool OpenWaveResource(ModuleInstance module, uint16_t resource_id, uint32_t wanted, WaveView* view) {
    ResourceInfo info = PlatformFindResourceA(module, resource_id, kWaveResourceType);
    if (info == nullptr) return false;
    ResourceData data = PlatformLoadResource(module, info);
    if (data == nullptr) return false;
    const void* bytes = PlatformLockResource(data);
    if (bytes == nullptr) return false;
    // The resource's own size bounds the RIFF reading, so the view's fields cannot point past the
    // locked bytes.
    return ReadRiffWave(static_cast<const uint8_t*>(bytes), PlatformSizeofResource(module, info), wanted, view);
}

bool WriteBufferData(SoundBuffer buffer, const uint8_t* data, uint32_t size) {
    if (buffer == nullptr || data == nullptr || size == 0) return false;
    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_bytes = 0;
    uint32_t second_bytes = 0;
    if (PlatformSoundBufferLock(buffer, 0, size, &first, &first_bytes, &second, &second_bytes, 0) < 0) return false;
    // The regions take size bytes together; never copy more than the data holds.
    uint32_t copied = first_bytes < size ? first_bytes : size;
    if (first != nullptr) memcpy(first, data, copied);
    uint32_t rest = size - copied;
    if (second != nullptr && second_bytes != 0)
        memcpy(second, data + copied, second_bytes < rest ? second_bytes : rest);
    PlatformSoundBufferUnlock(buffer, first, first_bytes, second, second_bytes);
    return true;
}
