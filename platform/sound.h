/* Sound output shaped like the DirectSound calls the click player makes: each
 * function is one DirectSound call (a COM method becomes a function taking
 * its object first) with the same arguments and the same result codes.
 *   win32: DirectSoundCreate and the IDirectSound / IDirectSoundBuffer methods.
 *   posix: OpenAL Soft, one static AL buffer and one source per sound buffer.
 *   fake:  in-process objects with a call log and failure injection. */
#ifndef PLATFORM_SOUND_H
#define PLATFORM_SOUND_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* SoundDevice;   /* IDirectSound* */
typedef void* SoundBuffer;   /* IDirectSoundBuffer* */
typedef void* WindowHandle;  /* HWND */
typedef int32_t SoundResult; /* HRESULT: 0 success, negative failure */

/* Result codes, as DirectSound gives them. */
#define kSoundOk ((SoundResult)0)
#define kSoundErrGeneric ((SoundResult)0x80004005u)      /* DSERR_GENERIC */
#define kSoundErrInvalidParam ((SoundResult)0x80070057u) /* DSERR_INVALIDPARAM */
#define kSoundErrOutOfMemory ((SoundResult)0x8007000Eu)  /* DSERR_OUTOFMEMORY */
#define kSoundErrBadFormat ((SoundResult)0x88780064u)    /* DSERR_BADFORMAT */
#define kSoundErrNoDriver ((SoundResult)0x88780078u)     /* DSERR_NODRIVER */
#define kSoundErrBufferLost ((SoundResult)0x88780096u)   /* DSERR_BUFFERLOST */

enum {
    kSoundCooperativeNormal = 1, /* DSSCL_NORMAL */

    /* Buffer capability flags (DSBCAPS_*). */
    kSoundCapsStatic = 0x2,
    kSoundCapsControlFrequency = 0x20,
    kSoundCapsControlPan = 0x40,
    kSoundCapsControlVolume = 0x80,
    kSoundCapsGetCurrentPosition2 = 0x10000,

    kWaveFormatPcm = 1 /* WAVE_FORMAT_PCM */
};

/* DSBUFFERDESC in its short form, without the 3D algorithm field
 * (DSBUFFERDESC1). `size` holds sizeof(SoundBufferDescription), which
 * DirectSound checks: 20 bytes where pointers are 4 bytes, 24 where they are 8. */
typedef struct SoundBufferDescription {
    uint32_t size;
    uint32_t flags;        /* kSoundCaps* */
    uint32_t buffer_bytes; /* the buffer's size */
    uint32_t reserved;     /* 0 */
    const void* format;    /* a wave format record (WAVEFORMATEX, PCM at least 14 bytes) */
} SoundBufferDescription;

/* Bytes of the basic wave format record (WAVEFORMAT: tag, channels, rate,
 * bytes per second, block align), the least a "fmt " chunk may hold; the
 * bits per sample that follow are not always there. */
enum {
    kWaveFormatBasicBytes = 14
};

/* The PCM wave format record as a "fmt " chunk holds it (PCMWAVEFORMAT,
 * little-endian, 16 bytes). Backends read it with memcpy: it may be unaligned. */
typedef struct SoundWaveFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t average_bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
} SoundWaveFormat;

/* DirectSoundCreate(guid, &device, outer): guid NULL is the default device;
 * outer must be NULL. 0 and *device set on success. */
SoundResult PlatformDirectSoundCreate(const void* device_guid, SoundDevice* device, void* outer);

/* GetForegroundWindow(): the window the user is working in, or NULL. */
WindowHandle PlatformGetForegroundWindow(void);

/* IDirectSound::SetCooperativeLevel(window, level). */
SoundResult PlatformDirectSoundSetCooperativeLevel(SoundDevice device, WindowHandle window, uint32_t level);

/* IDirectSound::CreateSoundBuffer(description, &buffer, outer): on success
 * (not negative) *buffer is a buffer of description->buffer_bytes bytes in the
 * given format. */
SoundResult PlatformDirectSoundCreateSoundBuffer(SoundDevice device, const SoundBufferDescription* description,
                                                 SoundBuffer* buffer, void* outer);

/* IDirectSoundBuffer::Lock(write_cursor, write_bytes, &region1, &bytes1,
 * &region2, &bytes2, flags): two regions that together take write_bytes (the
 * second may be empty). Negative on failure. */
SoundResult PlatformSoundBufferLock(SoundBuffer buffer, uint32_t write_cursor, uint32_t write_bytes, void** region1,
                                    uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes, uint32_t flags);

/* IDirectSoundBuffer::Unlock with the regions exactly as Lock gave them. */
SoundResult PlatformSoundBufferUnlock(SoundBuffer buffer, void* region1, uint32_t region1_bytes, void* region2,
                                      uint32_t region2_bytes);

/* IDirectSoundBuffer::SetCurrentPosition(position), in bytes. */
SoundResult PlatformSoundBufferSetCurrentPosition(SoundBuffer buffer, uint32_t position);

/* IDirectSoundBuffer::Play(reserved, priority, flags); flags 0 plays once.
 * kSoundErrBufferLost when the buffer's memory was lost. */
SoundResult PlatformSoundBufferPlay(SoundBuffer buffer, uint32_t reserved, uint32_t priority, uint32_t flags);

/* IDirectSoundBuffer::Restore(): gets the buffer's memory back; its contents
 * must then be written again. */
SoundResult PlatformSoundBufferRestore(SoundBuffer buffer);

/* IDirectSoundBuffer::Release(): gives the buffer up; returns the remaining
 * reference count. */
uint32_t PlatformSoundBufferRelease(SoundBuffer buffer);

#ifdef __cplusplus
}
#endif

#endif
