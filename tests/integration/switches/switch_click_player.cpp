// Loads one switch module, installs it and clicks one of its areas a number
// of times with a pause after each click, then kills and unloads it. What
// OpenAL Soft does with the sound is up to its configuration (ALSOFT_CONF).
//
//   switch_click_player MODULE AREA CLICKS PAUSE_MS
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <memory>

#include "host/loading/test_host.h"

namespace {

using namespace panel;

void SleepMs(long ms) {
    timespec delay{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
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
        if (!gauge->ClickArea(static_cast<size_t>(area))) {
            fprintf(stderr, "area %d takes no click\n", area);
            return 1;
        }
        SleepMs(pause_ms);
    }
    gauge->Kill();
    gauge.reset();  // unloading the module closes its sound device, which finishes the file
    return 0;
}
