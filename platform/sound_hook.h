/* What a sound backend tells the host that loaded the module: each time the
 * module starts a sound buffer playing, the buffer's bytes (the samples the
 * module wrote into it). The host registers its hook after loading the
 * module; a module that plays no sound has no such function. DirectSound
 * tells nobody, so the win32 backend has none.
 *   posix: exported from the module as kSoundPlayHookSymbol; the host finds
 *          it in the loaded module.
 *   fake:  the same function, for tests of module code. */
#ifndef PLATFORM_SOUND_HOOK_H
#define PLATFORM_SOUND_HOOK_H

#include "platform/platform_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called on the thread that called Play, after a Play that succeeded;
 * samples is valid only during the call. */
typedef void (*SoundPlayHook)(void* context, const void* samples, uint32_t bytes);

/* Sets (or, with NULL, removes) the one hook of this module. */
typedef void (*SoundPlayHookSetter)(SoundPlayHook hook, void* context);

#define kSoundPlayHookSymbol "PlatformSetSoundPlayHook"

#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((visibility("default")))
#endif
void PlatformSetSoundPlayHook(SoundPlayHook hook, void* context);

#ifdef __cplusplus
}
#endif

#endif
