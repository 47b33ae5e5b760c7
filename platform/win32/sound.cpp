// Sound on Windows: DirectSoundCreate and the IDirectSound and
// IDirectSoundBuffer methods, each called with the arguments it is given.
// windows.h first: the sound headers build on its types.
#include <windows.h>

#include <dsound.h>
#include <mmsystem.h>

#include <stddef.h>

#include "platform/sound.h"

// Turns each portable sound call into the matching DirectSound call: a device or buffer handle is
// cast back to its COM interface, the method is called on it, and its HRESULT is returned
// unchanged. The asserts pin the header's result codes, flags and structures to Windows's own
// values and layout, so the portable constants pass through without translation. Out-parameters go
// through typed locals and are written back only when the caller gave a pointer.
static_assert(kSoundOk == DS_OK);
static_assert(kSoundErrBufferLost == DSERR_BUFFERLOST);
static_assert(kSoundErrInvalidParam == DSERR_INVALIDPARAM);
static_assert(kSoundErrBadFormat == DSERR_BADFORMAT);
static_assert(kSoundErrNoDriver == DSERR_NODRIVER);
static_assert(kSoundCooperativeNormal == DSSCL_NORMAL);
static_assert(kSoundCapsStatic == DSBCAPS_STATIC && kSoundCapsControlFrequency == DSBCAPS_CTRLFREQUENCY &&
              kSoundCapsControlPan == DSBCAPS_CTRLPAN && kSoundCapsControlVolume == DSBCAPS_CTRLVOLUME &&
              kSoundCapsGetCurrentPosition2 == DSBCAPS_GETCURRENTPOSITION2);
static_assert(kWaveFormatPcm == WAVE_FORMAT_PCM);
// The description is DirectSound's short buffer description, field for field.
static_assert(sizeof(SoundBufferDescription) == sizeof(DSBUFFERDESC1));
// Offsets must match as well as the size, since the description is copied field by field into a
// DSBUFFERDESC1 and DirectSound checks the size field the caller set.
static_assert(offsetof(SoundBufferDescription, flags) == offsetof(DSBUFFERDESC1, dwFlags));
static_assert(offsetof(SoundBufferDescription, buffer_bytes) == offsetof(DSBUFFERDESC1, dwBufferBytes));
static_assert(offsetof(SoundBufferDescription, reserved) == offsetof(DSBUFFERDESC1, dwReserved));
static_assert(offsetof(SoundBufferDescription, format) == offsetof(DSBUFFERDESC1, lpwfxFormat));
// The header's wave format record must be exactly PCMWAVEFORMAT's 16 bytes.
static_assert(sizeof(SoundWaveFormat) == sizeof(PCMWAVEFORMAT));

namespace {

// A handle is the COM interface pointer itself: there is no lookup and no check for NULL.
IDirectSound* Device(SoundDevice device) { return static_cast<IDirectSound*>(device); }
IDirectSoundBuffer* Buffer(SoundBuffer buffer) { return static_cast<IDirectSoundBuffer*>(buffer); }

}  // namespace

SoundResult PlatformDirectSoundCreate(const void* device_guid, SoundDevice* device, void* outer) {
    IDirectSound* created = nullptr;
    // A NULL device pointer is passed on as NULL, so DirectSound reports the bad parameter itself;
    // otherwise *device is written whatever the result, with what DirectSound left in created,
    // which starts as nullptr.
    HRESULT result = DirectSoundCreate(static_cast<LPCGUID>(device_guid), device != nullptr ? &created : nullptr,
                                       static_cast<LPUNKNOWN>(outer));
    if (device != nullptr) *device = created;
    return result;
}

WindowHandle PlatformGetForegroundWindow(void) { return GetForegroundWindow(); }

SoundResult PlatformDirectSoundSetCooperativeLevel(SoundDevice device, WindowHandle window, uint32_t level) {
    return Device(device)->SetCooperativeLevel(static_cast<HWND>(window), level);
}

SoundResult PlatformDirectSoundCreateSoundBuffer(SoundDevice device, const SoundBufferDescription* description,
                                                 SoundBuffer* buffer, void* outer) {
    // Zero-initialised so that any field not copied below stays zero; dwSize keeps the caller's
    // value, for example 24 where pointers are 8 bytes.
    DSBUFFERDESC1 native = {};
    native.dwSize = description->size;
    native.dwFlags = description->flags;
    native.dwBufferBytes = description->buffer_bytes;
    native.dwReserved = description->reserved;
    // DirectSound only reads the format record (which lies in the module's
    // read-only resource); the header's pointer type is not const.
    native.lpwfxFormat = static_cast<LPWAVEFORMATEX>(const_cast<void*>(description->format));
    IDirectSoundBuffer* created = nullptr;
    HRESULT result =
        Device(device)->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&native),
                                          buffer != nullptr ? &created : nullptr, static_cast<LPUNKNOWN>(outer));
    // As with the device, *buffer is written even when the call fails.
    if (buffer != nullptr) *buffer = created;
    return result;
}

SoundResult PlatformSoundBufferLock(SoundBuffer buffer, uint32_t write_cursor, uint32_t write_bytes, void** region1,
                                    uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes, uint32_t flags) {
    // DWORD is not uint32_t's type in mingw's headers: go through locals.
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // Only the byte-count pointers the caller gave are forwarded; a NULL one reaches DirectSound
    // as NULL, which then applies its own rules for it.
    HRESULT result =
        Buffer(buffer)->Lock(write_cursor, write_bytes, region1, region1_bytes != nullptr ? &bytes1 : nullptr, region2,
                             region2_bytes != nullptr ? &bytes2 : nullptr, flags);
    if (region1_bytes != nullptr) *region1_bytes = bytes1;
    if (region2_bytes != nullptr) *region2_bytes = bytes2;
    return result;
}

SoundResult PlatformSoundBufferUnlock(SoundBuffer buffer, void* region1, uint32_t region1_bytes, void* region2,
                                      uint32_t region2_bytes) {
    return Buffer(buffer)->Unlock(region1, region1_bytes, region2, region2_bytes);
}

SoundResult PlatformSoundBufferSetCurrentPosition(SoundBuffer buffer, uint32_t position) {
    return Buffer(buffer)->SetCurrentPosition(position);
}

SoundResult PlatformSoundBufferPlay(SoundBuffer buffer, uint32_t reserved, uint32_t priority, uint32_t flags) {
    return Buffer(buffer)->Play(reserved, priority, flags);
}

SoundResult PlatformSoundBufferRestore(SoundBuffer buffer) { return Buffer(buffer)->Restore(); }

// Returns the count left after this release; once it reaches zero the buffer handle must not be
// used again.
uint32_t PlatformSoundBufferRelease(SoundBuffer buffer) { return Buffer(buffer)->Release(); }
