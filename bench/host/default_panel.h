// The default panel with the built modules, installed, for the host
// benchmarks: the switches' clicks go nowhere, and a panel that does not load
// whole ends the program.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "host/panel_file.h"
#include "host/panel_host.h"

namespace panel {

inline std::unique_ptr<PanelHost> LoadDefaultPanel(const char* program) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto host = std::make_unique<PanelHost>();
    PanelLayout layout;
    std::string error;
    if (!LoadPanelFile(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &layout, &error) || host->Load(layout) != 4) {
        fprintf(stderr, "%s: the default panel did not load: %s\n", program, error.c_str());
        exit(1);
    }
    host->InstallAll();
    return host;
}

}  // namespace panel
