// Installs one selector switch DLL, clicks the given mouse records one after
// another with a pause between them, so that each click's sound stands apart
// in what DirectSound plays, and lets the last one sound out before it ends.
//
//   click_sound GAUGE-NAME RECORD...     (records count from 1)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "host/loading/test_host.h"

namespace {

using namespace panel;

constexpr DWORD kPauseMs = 300;  // between clicks: longer than a click (about 70 ms)
constexpr DWORD kTailMs = 400;   // after the last click, before the device goes away

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: click_sound GAUGE-NAME RECORD...\n");
        return 2;
    }
    TestHost host;
    std::unique_ptr<LoadedGauge> gauge = host.Load(TestHost::ModulePath(argv[1]));
    if (!gauge) {
        fprintf(stderr, "click_sound: %s\n", host.error().c_str());
        return 1;
    }
    gauge->Install();
    for (int i = 2; i < argc; ++i) {
        int record = atoi(argv[i]);
        if (record < 1 || !gauge->ClickArea(static_cast<size_t>(record - 1))) {
            fprintf(stderr, "click_sound: record %s takes no click\n", argv[i]);
            gauge->Kill();
            return 1;
        }
        printf("clicked record %d\n", record);
        fflush(stdout);
        Sleep(i + 1 < argc ? kPauseMs : kTailMs);
    }
    gauge->Kill();
    return 0;
}
