// Sound on Linux through OpenAL Soft. A device is an OpenAL device with its
// own context; a sound buffer is one static AL buffer with one source playing
// it, so rewinding and starting the source is a static DirectSound buffer's
// SetCurrentPosition(0) and Play. Lock hands out a staging copy of the
// samples, and Unlock uploads it into the AL buffer. Memory is never lost, so
// Play never reports a lost buffer and Restore has nothing to do.
//
// Several modules may each open a device in one process. AL calls act on the
// current context, so every call makes its device's context current first.
// Nothing in a module closes its device; the module's unload does, so that a
// device writing to a file (OpenAL Soft's wave output) finishes the file.
//
// A host that loaded the module may register a hook (platform/sound_hook.h)
// that hears of every sound the module starts.
#include <AL/al.h>
#include <AL/alc.h>
#include <string.h>

#include <new>

#include "platform/sound.h"
#include "platform/sound_hook.h"

namespace {

struct OpenAlDevice {
    ALCdevice* device;
    ALCcontext* context;
    struct OpenAlBuffer* buffers;  // every buffer made on this device, for the unload
    OpenAlDevice* next;
};

struct OpenAlBuffer {
    OpenAlDevice* device;
    ALuint buffer;
    ALuint source;
    ALenum format;
    ALsizei frequency;
    uint32_t bytes;        // the buffer's size
    uint32_t frame_bytes;  // bytes per sample frame: AL takes whole frames only
    uint8_t* staging;      // what Lock hands out and Unlock uploads
    bool released;
    OpenAlBuffer* next;
};

OpenAlDevice* gDevices = nullptr;  // every device this module opened

SoundPlayHook gPlayHook = nullptr;  // the host's, with its context
void* gPlayHookContext = nullptr;

// A window handle for the cooperative level: there is no window system here,
// so any non-null token stands for the window the user works in.
WindowHandle const kForegroundWindow = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(1));

bool MakeCurrent(OpenAlDevice* device) { return alcMakeContextCurrent(device->context) == ALC_TRUE; }

bool KnownDevice(SoundDevice handle) {
    for (OpenAlDevice* device = gDevices; device != nullptr; device = device->next)
        if (device == handle) return true;
    return false;
}

// The buffer behind a handle this backend gave out and that is not released.
OpenAlBuffer* LiveBuffer(SoundBuffer handle) {
    for (OpenAlDevice* device = gDevices; device != nullptr; device = device->next)
        for (OpenAlBuffer* buffer = device->buffers; buffer != nullptr; buffer = buffer->next)
            if (buffer == handle) return buffer->released ? nullptr : buffer;
    return nullptr;
}

ALenum AlFormat(const SoundWaveFormat& format) {
    if (format.format_tag != kWaveFormatPcm) return AL_NONE;
    if (format.channels == 1 && format.bits_per_sample == 8) return AL_FORMAT_MONO8;
    if (format.channels == 1 && format.bits_per_sample == 16) return AL_FORMAT_MONO16;
    if (format.channels == 2 && format.bits_per_sample == 8) return AL_FORMAT_STEREO8;
    if (format.channels == 2 && format.bits_per_sample == 16) return AL_FORMAT_STEREO16;
    return AL_NONE;
}

void DeleteAlObjects(OpenAlBuffer* buffer) {
    alSourceStop(buffer->source);
    alSourcei(buffer->source, AL_BUFFER, 0);
    alDeleteSources(1, &buffer->source);
    alDeleteBuffers(1, &buffer->buffer);
}

// At unload: stops and frees every buffer, then closes every device.
__attribute__((destructor)) void CloseDevicesAtUnload() {
    while (OpenAlDevice* device = gDevices) {
        gDevices = device->next;
        bool current = MakeCurrent(device);
        while (OpenAlBuffer* buffer = device->buffers) {
            device->buffers = buffer->next;
            if (current && !buffer->released) DeleteAlObjects(buffer);
            delete[] buffer->staging;
            delete buffer;
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(device->context);
        alcCloseDevice(device->device);
        delete device;
    }
}

}  // namespace

SoundResult PlatformDirectSoundCreate(const void* device_guid, SoundDevice* device, void* outer) {
    if (device == nullptr || outer != nullptr || device_guid != nullptr) return kSoundErrInvalidParam;
    *device = nullptr;
    ALCdevice* al_device = alcOpenDevice(nullptr);
    if (al_device == nullptr) return kSoundErrNoDriver;
    ALCcontext* context = alcCreateContext(al_device, nullptr);
    OpenAlDevice* made =
        context != nullptr ? new (std::nothrow) OpenAlDevice{al_device, context, nullptr, gDevices} : nullptr;
    if (made == nullptr) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(al_device);
        return kSoundErrNoDriver;
    }
    gDevices = made;
    *device = made;
    return kSoundOk;
}

WindowHandle PlatformGetForegroundWindow(void) { return kForegroundWindow; }

SoundResult PlatformDirectSoundSetCooperativeLevel(SoundDevice device, WindowHandle window, uint32_t level) {
    // Every level shares the output here, so the level only needs to be valid.
    if (!KnownDevice(device) || window == nullptr || level < 1 || level > 4) return kSoundErrInvalidParam;
    return kSoundOk;
}

SoundResult PlatformDirectSoundCreateSoundBuffer(SoundDevice device_handle, const SoundBufferDescription* description,
                                                 SoundBuffer* buffer_out, void* outer) {
    if (buffer_out == nullptr) return kSoundErrInvalidParam;
    *buffer_out = nullptr;
    if (!KnownDevice(device_handle) || description == nullptr || outer != nullptr ||
        description->size != sizeof(SoundBufferDescription) || description->format == nullptr ||
        description->buffer_bytes == 0)
        return kSoundErrInvalidParam;
    // Only the basic record is read: a "fmt " chunk may end after it. For
    // PCM the bits per sample follow from the block align.
    SoundWaveFormat format{};
    memcpy(&format, description->format, kWaveFormatBasicBytes);
    if (format.channels != 0) format.bits_per_sample = static_cast<uint16_t>(format.block_align * 8u / format.channels);
    ALenum al_format = AlFormat(format);
    uint32_t frame_bytes = static_cast<uint32_t>(format.channels) * (format.bits_per_sample / 8u);
    if (al_format == AL_NONE || format.samples_per_second == 0 || format.samples_per_second > 192000 ||
        description->buffer_bytes < frame_bytes)
        return kSoundErrBadFormat;

    auto* device = static_cast<OpenAlDevice*>(device_handle);
    if (!MakeCurrent(device)) return kSoundErrGeneric;
    auto* made = new (std::nothrow) OpenAlBuffer{};
    uint8_t* staging = new (std::nothrow) uint8_t[description->buffer_bytes]();
    if (made == nullptr || staging == nullptr) {
        delete made;
        delete[] staging;
        return kSoundErrOutOfMemory;
    }
    alGetError();
    alGenBuffers(1, &made->buffer);
    if (alGetError() != AL_NO_ERROR) {
        delete made;
        delete[] staging;
        return kSoundErrOutOfMemory;
    }
    alGenSources(1, &made->source);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &made->buffer);
        delete made;
        delete[] staging;
        return kSoundErrOutOfMemory;
    }
    made->device = device;
    made->format = al_format;
    made->frequency = static_cast<ALsizei>(format.samples_per_second);
    made->bytes = description->buffer_bytes;
    made->frame_bytes = frame_bytes;
    made->staging = staging;
    made->next = device->buffers;
    device->buffers = made;
    // The buffer starts as silence of its full length, as a new DirectSound buffer does.
    alBufferData(made->buffer, made->format, made->staging,
                 static_cast<ALsizei>(made->bytes - made->bytes % made->frame_bytes), made->frequency);
    alSourcei(made->source, AL_BUFFER, static_cast<ALint>(made->buffer));
    alSourcei(made->source, AL_LOOPING, AL_FALSE);
    *buffer_out = made;
    return kSoundOk;
}

SoundResult PlatformSoundBufferLock(SoundBuffer handle, uint32_t write_cursor, uint32_t write_bytes, void** region1,
                                    uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes, uint32_t flags) {
    OpenAlBuffer* buffer = LiveBuffer(handle);
    // Only what the player asks for: a plain lock inside the buffer, no wrap.
    if (buffer == nullptr || region1 == nullptr || region1_bytes == nullptr || flags != 0 || write_bytes == 0 ||
        uint64_t{write_cursor} + write_bytes > buffer->bytes)
        return kSoundErrInvalidParam;
    *region1 = buffer->staging + write_cursor;
    *region1_bytes = write_bytes;
    if (region2 != nullptr) *region2 = nullptr;
    if (region2_bytes != nullptr) *region2_bytes = 0;
    return kSoundOk;
}

SoundResult PlatformSoundBufferUnlock(SoundBuffer handle, void* region1, uint32_t region1_bytes, void* /*region2*/,
                                      uint32_t region2_bytes) {
    OpenAlBuffer* buffer = LiveBuffer(handle);
    if (buffer == nullptr || region2_bytes != 0 || static_cast<uint8_t*>(region1) < buffer->staging ||
        static_cast<uint8_t*>(region1) + region1_bytes > buffer->staging + buffer->bytes)
        return kSoundErrInvalidParam;
    if (!MakeCurrent(buffer->device)) return kSoundErrGeneric;
    // An AL buffer cannot be refilled while a source holds it.
    alSourceStop(buffer->source);
    alSourcei(buffer->source, AL_BUFFER, 0);
    alGetError();
    alBufferData(buffer->buffer, buffer->format, buffer->staging,
                 static_cast<ALsizei>(buffer->bytes - buffer->bytes % buffer->frame_bytes), buffer->frequency);
    alSourcei(buffer->source, AL_BUFFER, static_cast<ALint>(buffer->buffer));
    return alGetError() == AL_NO_ERROR ? kSoundOk : kSoundErrGeneric;
}

SoundResult PlatformSoundBufferSetCurrentPosition(SoundBuffer handle, uint32_t position) {
    OpenAlBuffer* buffer = LiveBuffer(handle);
    if (buffer == nullptr || position >= buffer->bytes) return kSoundErrInvalidParam;
    if (!MakeCurrent(buffer->device)) return kSoundErrGeneric;
    alSourceRewind(buffer->source);  // stops a sound still playing and goes back to its start
    if (position != 0) alSourcei(buffer->source, AL_BYTE_OFFSET, static_cast<ALint>(position));
    return kSoundOk;
}

SoundResult PlatformSoundBufferPlay(SoundBuffer handle, uint32_t /*reserved*/, uint32_t /*priority*/, uint32_t flags) {
    OpenAlBuffer* buffer = LiveBuffer(handle);
    if (buffer == nullptr) return kSoundErrInvalidParam;
    if (!MakeCurrent(buffer->device)) return kSoundErrGeneric;
    alGetError();
    alSourcei(buffer->source, AL_LOOPING, (flags & 1u) != 0 ? AL_TRUE : AL_FALSE);  // DSBPLAY_LOOPING
    alSourcePlay(buffer->source);
    if (alGetError() != AL_NO_ERROR) return kSoundErrGeneric;
    if (gPlayHook != nullptr) gPlayHook(gPlayHookContext, buffer->staging, buffer->bytes);
    return kSoundOk;
}

SoundResult PlatformSoundBufferRestore(SoundBuffer handle) {
    return LiveBuffer(handle) != nullptr ? kSoundOk : kSoundErrInvalidParam;
}

uint32_t PlatformSoundBufferRelease(SoundBuffer handle) {
    OpenAlBuffer* buffer = LiveBuffer(handle);
    if (buffer == nullptr) return 0;
    // The record stays in its device's list until unload; its AL objects go now.
    if (MakeCurrent(buffer->device)) DeleteAlObjects(buffer);
    delete[] buffer->staging;
    buffer->staging = nullptr;
    buffer->released = true;
    return 0;
}

void PlatformSetSoundPlayHook(SoundPlayHook hook, void* context) {
    gPlayHook = hook;
    gPlayHookContext = hook != nullptr ? context : nullptr;
}
