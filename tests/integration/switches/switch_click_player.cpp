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
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "host/loading/test_host.h"
#include "tests/integration/switches/output_clock.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s MODULE AREA CLICKS PAUSE_MS\n", argv[0]);
        return 2;
    }
    const int area = atoi(argv[2]), clicks = atoi(argv[3]);
    const long pause_ms = atol(argv[4]);
    panel::TestHost host;
    std::unique_ptr<panel::LoadedGauge> gauge = host.Load(argv[1]);
    if (!gauge) {
        fprintf(stderr, "%s\n", host.error().c_str());
        return 1;
    }
    gauge->Install();
    for (int click = 0; click < clicks; ++click) {
        const int64_t before = output_clock::NowNs();
        if (!gauge->ClickArea(static_cast<size_t>(area))) {
            fprintf(stderr, "area %d takes no click\n", area);
            return 1;
        }
        const int64_t after = output_clock::NowNs();
        printf("click %lld %lld\n", static_cast<long long>(before), static_cast<long long>(after));
        if (!output_clock::AwaitNs(after + pause_ms * output_clock::kMs)) {
            fprintf(stderr, "the sound output's clock stood still\n");
            return 1;
        }
    }
    gauge->Kill();
    gauge.reset();  // unloading the module closes its sound device, which finishes the file
    return 0;
}
