// What the fake sound backend lets a test see and steer beyond the call log:
// the buffers it made, their bytes and descriptions, and how Lock splits a
// buffer into two regions. Every sound call is logged (fake::Calls) under its
// DirectSound name: "DirectSoundCreate", "GetForegroundWindow",
// "SetCooperativeLevel", "CreateSoundBuffer", "Lock", "Unlock",
// "SetCurrentPosition", "Play", "Restore", "Release"; fake::FailNext makes
// the next call fail (a null window, kSoundErrGeneric or kSoundErrNoDriver),
// fake::ReturnNext makes it return a given code instead (for example
// kSoundErrBufferLost from "Play"); a positive code is a success code: the
// call does its work and gives that code. A hook set with
// PlatformSetSoundPlayHook (platform/sound_hook.h; the setting is not logged)
// hears of every Play that succeeds, with the buffer's bytes.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sound.h"

namespace fake {

struct FakeSoundBuffer {
    SoundBufferDescription description;  // as given to CreateSoundBuffer
    std::vector<uint8_t> format;         // the basic format record (14 bytes) as given
    std::vector<uint8_t> bytes;          // the buffer's memory
    uint32_t position = 0;               // the last SetCurrentPosition
    int plays = 0;                       // successful Play calls
    bool released = false;
};

// The buffer behind a handle the fake gave out, or null.
FakeSoundBuffer* SoundBufferOf(SoundBuffer buffer);
// Every buffer made since the last ResetSound, released ones included.
std::vector<SoundBuffer> SoundBuffers();
// Number of devices made since the last ResetSound.
int SoundDeviceCount();

// The window GetForegroundWindow gives (a fixed non-null value by default).
WindowHandle ForegroundWindow();
// The next Lock gives a first region of at most `first_region_bytes` bytes and
// the rest in a second region, as a buffer that wraps around would.
void SplitNextLock(uint32_t first_region_bytes);

// Forgets devices, buffers, the split and the play hook; call with fake::Reset.
void ResetSound();

}  // namespace fake
