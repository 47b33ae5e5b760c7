// What a viewer calls a gauge's click areas, and whether each repeats while
// held: from the gauges' mouse-area lists and the panel file's `name` lines.
#pragma once

#include <stddef.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"

namespace panel {

class ClickAreaNames {
public:
    // Reads the panel file's `name` lines against the installed gauges. A
    // line whose point finds no click area, or that names an area named
    // before, is left out and reported (the problem without the line, e.g.
    // "no click area of GAUGE at 3 4 to name"); a line of a gauge that did
    // not load is left out quietly (its gauge was reported).
    using Report = std::function<void(const PanelAreaName& line, const std::string& problem)>;
    ClickAreaNames(const PanelHost& host, const std::vector<PanelAreaName>& lines, const Report& report);
    ClickAreaNames() = default;

    // A click area's name: its own help text, else the panel file's name for
    // it, else "GAUGE area N" (N: its index in the gauge's mouse-area list).
    std::string Name(const PanelHost& host, size_t gauge, int area) const;

private:
    std::map<std::pair<size_t, int>, std::string> named_;  // by gauge and click area
};

// True when the gauge's click area acts again and again while held.
bool ClickAreaRepeats(const PanelHost& host, size_t gauge, int area);

}  // namespace panel
