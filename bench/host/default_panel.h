// The panels of the host benchmarks, with the built modules, installed: the
// default panel, and panels of copies of the mode control panel. The
// switches' clicks go nowhere, and a panel that does not load whole ends the
// program.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"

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

constexpr const char* kMcpModule = "TLX-M410-MCP-v3s";
constexpr int32_t kMcpRowHeight = 96;  // the mode control panel's height: copies stand one under another

// A panel of the mode control panel `copies` times, one under the other. Each
// copy is a file of its own, as two DLLs of one gauge would be, so that each
// has its own globals; the files go once they are loaded.
inline std::unique_ptr<PanelHost> LoadMcpCopiesPanel(int copies, const char* program) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    namespace fs = std::filesystem;
    const std::string folder_template = (fs::temp_directory_path() / (std::string(program) + ".XXXXXX")).string();
    std::string folder_name = folder_template;
    if (mkdtemp(folder_name.data()) == nullptr) {
        perror(program);
        exit(1);
    }
    const fs::path folder = folder_name;
    std::string panel_text;
    for (int i = 0; i < copies; ++i) {
        const std::string name = "mcp-copy-" + std::to_string(i + 1) + ".so";
        fs::copy_file(fs::path(GAUGE_MODULE_DIR) / (std::string(kMcpModule) + ".so"), folder / name);
        panel_text += "gauge " + name + " 0 " + std::to_string(i * kMcpRowHeight) + "\n";
    }
    auto host = std::make_unique<PanelHost>();
    PanelLayout layout;
    std::string error;
    const bool loaded = ParsePanel(panel_text, GAUGE_MODULE_DIR, folder.string(), &layout, &error) &&
                        host->Load(layout) == size_t(copies);
    fs::remove_all(folder);
    if (!loaded) {
        fprintf(stderr, "%s: the panel of %d copies did not load: %s\n", program, copies, error.c_str());
        exit(1);
    }
    host->InstallAll();
    return host;
}

}  // namespace panel
