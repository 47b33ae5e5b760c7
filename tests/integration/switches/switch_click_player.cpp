// Loads one switch module, installs it and clicks one of its areas a number
// of times, then kills and unloads it. What OpenAL Soft does with the sound is
// up to its configuration (ALSOFT_CONF).
//
// The pause after each click is kept on the module's sound output's own
// clock (the time it has mixed, which is also the place in a wave file it
// writes), not on the wall clock, so that a loaded machine cannot shorten or
// stretch it there. For each click it prints the output's clock just before
// and just after the click, in nanoseconds:
//
//   switch_click_player MODULE AREA CLICKS PAUSE_MS
//   -> "click BEFORE_NS AFTER_NS" per click
#define AL_ALEXT_PROTOTYPES  // OpenAL Soft exports the extension functions
#include <AL/alc.h>
#include <AL/alext.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <memory>

#include "host/loading/test_host.h"

namespace {

using namespace panel;

constexpr long kLookMs = 20;       // how often the clock is read while waiting
constexpr long kGiveUpMs = 30000;  // a clock that never gets there

void SleepMs(long ms) {
    timespec delay{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// The clock of the output the module plays to: the device of the context it
// made current. 0 before its first sound opened one.
int64_t OutputClockNs() {
    ALCcontext* context = alcGetCurrentContext();
    if (context == nullptr) return 0;
    ALCint64SOFT clock = 0;
    alcGetInteger64vSOFT(alcGetContextsDevice(context), ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return clock;
}

// Waits until the output's clock has reached until_ns; false when it does not in kGiveUpMs.
bool AwaitClock(int64_t until_ns) {
    for (long waited = 0; OutputClockNs() < until_ns; waited += kLookMs) {
        if (waited >= kGiveUpMs) return false;
        SleepMs(kLookMs);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s MODULE AREA CLICKS PAUSE_MS\n", argv[0]);
        return 2;
    }
    const int area = atoi(argv[2]), clicks = atoi(argv[3]);
    const long pause_ms = atol(argv[4]);
    TestHost host;
    std::unique_ptr<LoadedGauge> gauge = host.Load(argv[1]);
    if (!gauge) {
        fprintf(stderr, "%s\n", host.error().c_str());
        return 1;
    }
    gauge->Install();
    for (int click = 0; click < clicks; ++click) {
        const int64_t before = OutputClockNs();
        if (!gauge->ClickArea(static_cast<size_t>(area))) {
            fprintf(stderr, "area %d takes no click\n", area);
            return 1;
        }
        const int64_t after = OutputClockNs();
        printf("click %lld %lld\n", static_cast<long long>(before), static_cast<long long>(after));
        if (!AwaitClock(after + pause_ms * 1000000L)) {
            fprintf(stderr, "the sound output's clock stood still\n");
            return 1;
        }
    }
    gauge->Kill();
    gauge.reset();  // unloading the module closes its sound device, which finishes the file
    return 0;
}
