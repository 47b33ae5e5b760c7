// The default panel with the built modules behind the web view, for the web
// benchmarks: the switches' clicks go nowhere, and a panel that does not
// open ends the program.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "web/session/host_session.h"

namespace panel::web {

inline std::unique_ptr<HostSession> OpenDefaultPanel(const char* program) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string error;
    std::unique_ptr<HostSession> opened = HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
    if (!opened) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        exit(1);
    }
    return opened;
}

}  // namespace panel::web
