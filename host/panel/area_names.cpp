// Click-area names and repeats, read from the gauges and the panel file.
#include "host/panel/area_names.h"

#include "common/printable.h"

namespace panel {

ClickAreaNames::ClickAreaNames(const PanelHost& host, const std::vector<PanelAreaName>& lines, const Report& report) {
    // Keyed by gauge index and click area. It keeps the panel-file line that first named each
    // area, so a repeat can report where the earlier name is.
    std::map<std::pair<size_t, int>, int> named_on;  // the line that named each area
    for (const PanelAreaName& line : lines) {
        const std::string gauge_name = Printable(line.gauge);
        const int gauge = host.FindGauge(line.gauge);
        // Lines for an unknown or unloaded gauge are skipped without a report.
        if (gauge < 0 || !host.gauge(size_t(gauge)).loaded()) continue;
        // Hit-tests the line's point on that gauge. A negative area means no click area lies under
        // the point.
        const int area = host.mouse().At(size_t(gauge), line.x, line.y).area;
        const std::string where = gauge_name + " at " + std::to_string(line.x) + " " + std::to_string(line.y);
        if (area < 0) {
            report(line, "no click area of " + where + " to name");
            continue;
        }
        const std::pair<size_t, int> key{size_t(gauge), area};
        // emplace keeps the first line for a key. added is false for a repeat, which is reported
        // and dropped, so the first name wins.
        auto [first, added] = named_on.emplace(key, line.line);
        if (!added) {
            report(line, "the area of " + where + " is named on line " + std::to_string(first->second) + " already");
            continue;
        }
        named_[key] = line.text;
    }
}

std::string ClickAreaNames::Name(const PanelHost& host, size_t gauge, int area) const {
    const HostedGauge& placed = host.gauge(gauge);
    const int32_t help_id = placed.areas[size_t(area)].help_id;
    // A nonzero help id takes precedence over any name from the panel file.
    if (help_id != 0) return HelpText(help_id);
    auto named = named_.find({gauge, area});
    if (named != named_.end()) return named->second;
    // For example, area 2 of a gauge named ALT with no help text and no name gives "ALT area 2".
    return placed.name + " area " + std::to_string(area);
}

bool ClickAreaRepeats(const PanelHost& host, size_t gauge, int area) {
    // An area repeats exactly when kMouseRepeat is set in its mouse flags.
    return (host.gauge(gauge).areas[size_t(area)].mouse_flags & kMouseRepeat) != 0;
}

}  // namespace panel
