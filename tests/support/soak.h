// Soak and attack tests run in a short form with every test run; with
// GAUGE_SOAK=1 in the environment they run their long form, at the sizes and
// for the durations of real use or a real attack.
#pragma once

#include <stdlib.h>
#include <string.h>

inline bool SoakLongForm() {
    const char* soak = getenv("GAUGE_SOAK");
    return soak != nullptr && strcmp(soak, "1") == 0;
}
