// The clock of the OpenAL output a module plays to, as a test reads it: the
// nanoseconds of sound the device has mixed (ALC_SOFT_device_clock), which
// is also the place in a wave file the device writes. It stands while the
// output sleeps.
#pragma once

#define AL_ALEXT_PROTOTYPES  // OpenAL Soft exports the extension functions
#include <AL/alc.h>
#include <AL/alext.h>
#include <stdint.h>
#include <time.h>

namespace output_clock {

constexpr int64_t kMs = 1000000;  // nanoseconds
constexpr int kLookMs = 20;       // how often a wait reads the clock
constexpr int kGiveUpMs = 30000;  // a wait for a clock that never gets there

inline void SleepMs(int ms) {
    timespec delay{ms / 1000, (ms % 1000) * kMs};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// The clock of the device whose context the module made current last; 0
// before it opened one.
inline int64_t NowNs() {
    ALCcontext* context = alcGetCurrentContext();
    if (context == nullptr) return 0;
    ALCint64SOFT clock = 0;
    alcGetInteger64vSOFT(alcGetContextsDevice(context), ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return clock;
}

// Waits until the clock has reached until_ns; false when it does not in kGiveUpMs.
inline bool AwaitNs(int64_t until_ns) {
    for (int waited = 0; NowNs() < until_ns; waited += kLookMs) {
        if (waited >= kGiveUpMs) return false;
        SleepMs(kLookMs);
    }
    return true;
}

}  // namespace output_clock
