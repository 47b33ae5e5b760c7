// The click sound player of a switch module: plays a WAVE resource of the
// module through the platform's DirectSound-shaped sound calls, with a lazily
// made device and a cache of one static buffer per sound id. Failures are
// silent: a sound that cannot be played is simply not heard.
#pragma once

#include <stdint.h>

#include "common/riff_wave.h"
#include "platform/platform_types.h"
#include "platform/sound.h"

constexpr uint32_t kSoundCacheEntries = 4;
constexpr uint32_t kSoundBufferFlags = kSoundCapsStatic | kSoundCapsControlFrequency | kSoundCapsControlPan |
                                       kSoundCapsControlVolume | kSoundCapsGetCurrentPosition2;  // 0x100E2
static_assert(kSoundBufferFlags == 0x100E2);

struct SoundCacheEntry {
    uint32_t sound_id;   // compared in all 32 bits
    SoundBuffer buffer;  // made and filled; never released
};

// The buffers made so far, in the order they were added.
struct SoundCache {
    SoundCacheEntry entries[kSoundCacheEntries];
    uint32_t count;
};

struct SoundPlayer {
    SoundDevice device;  // set by the first play when the device could be made
    bool first_use;      // cleared at the start of the first play, never set again
    SoundCache cache;
    // A sound id that found the cache full plays through this one buffer
    // outside the cache; the next such id releases it and takes its place, so
    // at most one buffer beyond the cache is ever held.
    SoundCacheEntry overflow;
};

constexpr SoundPlayer kSoundPlayerAtLoad = {nullptr, true, {{}, 0}, {0, nullptr}};

// The module's player (module-global; lives as long as the module is loaded).
extern SoundPlayer gSoundPlayer;

// Plays the module's WAVE resource named by the low 16 bits of sound_id,
// from its start. The first call makes the one attempt at a device.
void PlaySoundResource(uint32_t sound_id);

// A new buffer filled from the module's WAVE resource, or null.
SoundBuffer MakeSoundBuffer(SoundDevice device, uint16_t resource_id);

// After a lost buffer: restores it and fills it again from the resource.
bool RecoverSoundBuffer(SoundBuffer buffer, uint16_t resource_id);

// Finds, loads and locks the WAVE resource and reads the wanted fields from
// it, bounded by the resource's own size.
bool OpenWaveResource(ModuleInstance module, uint16_t resource_id, uint32_t wanted, WaveView* view);

// Locks the buffer from position 0 for size bytes and copies the data in.
bool WriteBufferData(SoundBuffer buffer, const uint8_t* data, uint32_t size);
