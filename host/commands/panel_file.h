// The panel file: which gauge modules stand where on the panel.
//
//   # a comment runs to the end of the line (words as in host/command_line.h)
//   panel WIDTH HEIGHT     optional: the panel's size in pixels (default: just
//                          large enough for every gauge)
//   colour R G B           optional: the panel's own colour behind the gauges
//   gauge MODULE X Y       one line per gauge, in drawing order: MODULE is a
//                          gauge name (the module NAME.so in the module folder)
//                          or a path to a module file (holding '/' or ending in
//                          ".so"; relative to the panel file's folder); X Y
//                          place the gauge's top-left corner on the panel
//   label X Y TEXT         a caption printed on the panel itself, under the
//                          gauges, its top-left corner at X Y: the rest of the
//                          line (letters, digits, space and / - + . : &)
//   name GAUGE X Y TEXT    the name a viewer shows for the click area of GAUGE
//                          (a gauge placed on an earlier line) that a click at
//                          X Y of the gauge reaches: the rest of the line
//
// A gauge is known on the panel by its module file's name without ".so".
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/picture/panel_label.h"

namespace panel {

constexpr int32_t kMaxPanelSide = 8192;  // pixels
constexpr size_t kMaxPanelGauges = 64;
constexpr size_t kMaxPanelLabels = 256;
constexpr size_t kMaxLabelCharacters = 64;
constexpr size_t kMaxAreaNames = 1024;
constexpr size_t kMaxAreaNameCharacters = 64;

struct PanelGaugeEntry {
    std::string name;         // the module file's name without ".so"
    std::string module_path;  // resolved
    int32_t x = 0;
    int32_t y = 0;
    int line = 0;
};

// A name for a gauge's click area, given by a point of the area (gauge
// pixels); which area that is shows only once the gauge runs.
struct PanelAreaName {
    std::string gauge;
    int32_t x = 0;
    int32_t y = 0;
    std::string text;  // printable ASCII
    int line = 0;
};

// What a panel file says: the panel's size and colour, its gauges and labels.
struct PanelLayout {
    int32_t width = 0;  // 0: from the gauges
    int32_t height = 0;
    uint32_t colour = 0x222428;  // 0x00RRGGBB
    std::vector<PanelGaugeEntry> gauges;
    std::vector<PanelLabel> labels;
    std::vector<PanelAreaName> area_names;
};

// Parses panel text. Gauge names resolve against module_dir, relative paths
// against base_dir. Returns false with "line N: what is wrong" in *error.
bool ParsePanel(std::string_view text, const std::string& module_dir, const std::string& base_dir, PanelLayout* layout,
                std::string* error);

// Reads and parses a panel file; *error names the file.
bool LoadPanelFile(const std::string& path, const std::string& module_dir, PanelLayout* layout, std::string* error);

}  // namespace panel
