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
// A device mixes without end once opened, silence included (OpenAL Soft's
// null output too), and a module keeps its device from its first sound to its
// unload. So each device sleeps when it has been quiet for a while: a thread
// of this module pauses it (ALC_SOFT_pause_device) once its clock has run
// kQuietBeforePauseNs past the end of the last sound started on it, and Play
// resumes it before it starts the next sound. The device's own clock
// (ALC_SOFT_device_clock), not the wall clock, says when the sound has ended,
// so a mixer that runs late is never paused before it has played the sound.
// Where either extension is missing, the device simply never sleeps; nor does
// OpenAL Soft's wave file output, which, paused and resumed, goes on writing
// its samples over the file's header.
//
// A host that loaded the module may register a hook (platform/sound_hook.h)
// that hears of every sound the module starts.
#define AL_ALEXT_PROTOTYPES  // OpenAL Soft exports the extension functions
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <string.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/sound.h"
#include "platform/sound_hook.h"

namespace {

// How long a device plays silence after its last sound before it sleeps: long
// enough that a run of clicks keeps it awake, and that the output's own
// latency has passed.
constexpr int64_t kQuietBeforePauseNs = 1'000'000'000;
// The sleeper looks again no sooner than this when a device's clock stands
// (a stalled or lost output), so that it never spins.
constexpr int64_t kLeastLookNs = 10'000'000;
// The name OpenAL Soft gives its wave file output.
constexpr char kWaveFileOutput[] = "Wave File Writer";

struct OpenAlDevice {
    ALCdevice* device;
    ALCcontext* context;
    struct OpenAlBuffer* buffers;  // every buffer made on this device, for the unload
    OpenAlDevice* next;
    // Sleeping, guarded by gSleeper->lock.
    bool can_sleep;           // the output can pause and tells its clock
    bool asleep;              // paused by the sleeper
    int64_t awake_until_ns;   // the device clock past which it may sleep
    uint32_t looping_sounds;  // sounds looping on it: they keep it awake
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
    bool looping;  // started looping and not stopped since (guarded by gSleeper->lock)
    OpenAlBuffer* next;
};

OpenAlDevice* gDevices = nullptr;  // every device this module opened

// The thread that puts quiet devices to sleep, started with the first device.
struct Sleeper {
    std::mutex lock;  // over the devices' sleeping fields, gDevices and stopping
    std::condition_variable wake;
    pthread_t thread{};
    bool stopping = false;
};
Sleeper* gSleeper = nullptr;

SoundPlayHook gPlayHook = nullptr;  // the host's, with its context
void* gPlayHookContext = nullptr;

// A window handle for the cooperative level: there is no window system here,
// so any non-null token stands for the window the user works in.
WindowHandle const kForegroundWindow = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(1));

bool MakeCurrent(OpenAlDevice* device) { return alcMakeContextCurrent(device->context) == ALC_TRUE; }

// The device's clock: nanoseconds of sound it has mixed.
int64_t DeviceClockNs(OpenAlDevice* device) {
    ALCint64SOFT clock = 0;
    alcGetInteger64vSOFT(device->device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return clock;
}

// Pauses each device that has been quiet long enough; says how long to wait
// before the next look, or 0 when no device is left to pause.
int64_t PauseQuietDevices() {
    int64_t next_look_ns = 0;
    for (OpenAlDevice* device = gDevices; device != nullptr; device = device->next) {
        if (!device->can_sleep || device->asleep || device->looping_sounds != 0) continue;
        const int64_t left_ns = device->awake_until_ns - DeviceClockNs(device);
        if (left_ns <= 0) {
            alcDevicePauseSOFT(device->device);
            device->asleep = true;
            continue;
        }
        const int64_t look_ns = left_ns > kLeastLookNs ? left_ns : kLeastLookNs;
        if (next_look_ns == 0 || look_ns < next_look_ns) next_look_ns = look_ns;
    }
    return next_look_ns;
}

void* RunSleeper(void* argument) {
    auto* sleeper = static_cast<Sleeper*>(argument);
    std::unique_lock<std::mutex> hold(sleeper->lock);
    while (!sleeper->stopping) {
        const int64_t wait_ns = PauseQuietDevices();
        if (wait_ns == 0) {
            sleeper->wake.wait(hold);
        } else {
            sleeper->wake.wait_for(hold, std::chrono::nanoseconds(wait_ns));
        }
    }
    return nullptr;
}

// Starts the sleeper if it is not running; false when no thread can be had
// (the devices then stay awake).
bool StartSleeper() {
    if (gSleeper != nullptr) return true;
    auto* sleeper = new (std::nothrow) Sleeper;
    if (sleeper == nullptr) return false;
    if (pthread_create(&sleeper->thread, nullptr, RunSleeper, sleeper) != 0) {
        delete sleeper;
        return false;
    }
    gSleeper = sleeper;
    return true;
}

void StopSleeper() {
    if (gSleeper == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(gSleeper->lock);
        gSleeper->stopping = true;
    }
    gSleeper->wake.notify_one();
    pthread_join(gSleeper->thread, nullptr);
    delete gSleeper;
    gSleeper = nullptr;
}

// Marks a buffer looping or not; its device counts its looping sounds.
// Called with gSleeper->lock held.
void SetLooping(OpenAlBuffer* buffer, bool looping) {
    if (buffer->looping == looping) return;
    buffer->looping = looping;
    OpenAlDevice* device = buffer->device;
    if (looping) {
        ++device->looping_sounds;
    } else if (--device->looping_sounds == 0 && device->can_sleep) {
        // The quiet counts from the moment the last loop stopped.
        const int64_t until_ns = DeviceClockNs(device) + kQuietBeforePauseNs;
        if (until_ns > device->awake_until_ns) device->awake_until_ns = until_ns;
    }
}

// A sound stopped by the module (rewound, refilled or released): a loop it
// played no longer keeps its device awake.
void SoundStopped(OpenAlBuffer* buffer) {
    if (gSleeper == nullptr || !buffer->looping) return;
    std::lock_guard<std::mutex> hold(gSleeper->lock);
    SetLooping(buffer, false);
    gSleeper->wake.notify_one();
}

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

// Wakes a sleeping device before a sound starts on it, and keeps it awake
// until its clock has run past the sound's end (sound_ns from now) and the
// quiet after it. Called with gSleeper->lock held.
void KeepAwake(OpenAlDevice* device, int64_t sound_ns) {
    if (device->asleep) {
        alcDeviceResumeSOFT(device->device);
        device->asleep = false;
    }
    const int64_t until_ns = DeviceClockNs(device) + sound_ns + kQuietBeforePauseNs;
    if (until_ns > device->awake_until_ns) device->awake_until_ns = until_ns;
}

// At unload: stops the sleeper, stops and frees every buffer, then closes
// every device.
__attribute__((destructor)) void CloseDevicesAtUnload() {
    StopSleeper();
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
    OpenAlDevice* made = context != nullptr ? new (std::nothrow) OpenAlDevice{} : nullptr;
    if (made == nullptr) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(al_device);
        return kSoundErrNoDriver;
    }
    made->device = al_device;
    made->context = context;
    const char* output = alcGetString(al_device, ALC_DEVICE_SPECIFIER);
    made->can_sleep = alcIsExtensionPresent(al_device, "ALC_SOFT_pause_device") == ALC_TRUE &&
                      alcIsExtensionPresent(al_device, "ALC_SOFT_device_clock") == ALC_TRUE &&
                      (output == nullptr || strcmp(output, kWaveFileOutput) != 0) && StartSleeper();
    // Awake for the quiet after opening, as after a sound, should no sound come.
    made->awake_until_ns = made->can_sleep ? DeviceClockNs(made) + kQuietBeforePauseNs : 0;
    std::unique_lock<std::mutex> hold;  // the sleeper reads the list
    if (gSleeper != nullptr) hold = std::unique_lock<std::mutex>(gSleeper->lock);
    made->next = gDevices;
    gDevices = made;
    if (gSleeper != nullptr) gSleeper->wake.notify_one();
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
    SoundStopped(buffer);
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
    SoundStopped(buffer);
    if (position != 0) alSourcei(buffer->source, AL_BYTE_OFFSET, static_cast<ALint>(position));
    return kSoundOk;
}

SoundResult PlatformSoundBufferPlay(SoundBuffer handle, uint32_t /*reserved*/, uint32_t /*priority*/, uint32_t flags) {
    OpenAlBuffer* buffer = LiveBuffer(handle);
    if (buffer == nullptr) return kSoundErrInvalidParam;
    if (!MakeCurrent(buffer->device)) return kSoundErrGeneric;
    const bool looping = (flags & 1u) != 0;  // DSBPLAY_LOOPING
    alGetError();
    alSourcei(buffer->source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    if (buffer->device->can_sleep) {
        // The device wakes before the sound starts, and the sleeper cannot
        // pause it between the two.
        std::lock_guard<std::mutex> hold(gSleeper->lock);
        const int64_t frames = buffer->bytes / buffer->frame_bytes;
        KeepAwake(buffer->device, frames * 1'000'000'000 / buffer->frequency);
        SetLooping(buffer, looping);
        alSourcePlay(buffer->source);
        gSleeper->wake.notify_one();
    } else {
        alSourcePlay(buffer->source);
    }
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
    SoundStopped(buffer);
    delete[] buffer->staging;
    buffer->staging = nullptr;
    buffer->released = true;
    return 0;
}

void PlatformSetSoundPlayHook(SoundPlayHook hook, void* context) {
    gPlayHook = hook;
    gPlayHookContext = hook != nullptr ? context : nullptr;
}
