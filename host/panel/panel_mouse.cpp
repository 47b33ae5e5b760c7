// The panel's mouse.
#include "host/panel/panel_mouse.h"

#include "host/loading/mouse_areas.h"

namespace panel {

namespace {

// Pairs a help id with the host's own tooltip text; HelpText finds a row by scanning the table in
// order.
struct HelpRow {
    int32_t id;
    const char* text;
};

// clang-format off
const HelpRow kHelpTexts[] = {
    {42029, "Yaw damper (Y/D)"},
    {42030, "Selected course (CRS)"},
    {42031, "Selected heading (HDG)"},
    {42032, "Selected altitude (ALT)"},
    {42039, "Selected speed (IAS/MACH)"},
    {42049, "Selected vertical speed (VERT SPD)"},
};
// clang-format on

}  // namespace

// An id of 0 means no help and gives the empty string. An id in the table gives its text, and any
// other id gives "Help " and the number, so 7 gives "Help 7".
std::string HelpText(int32_t help_id) {
    if (help_id == 0) return {};
    for (const HelpRow& row : kHelpTexts)
        if (row.id == help_id) return row.text;
    return "Help " + std::to_string(help_id);
}

// The area index is checked against MouseAreaCount and the gauge's registration on every call. A
// repeat that falls due after the gauge was killed or dropped its areas therefore returns false
// instead of reading past the list.
bool PanelMouse::Act(size_t index, int area, int x, int y, uint32_t mouse_flags) {
    HostedGauge& gauge = *gauges_[index];
    if (!gauge.installed || !gauge.areas_registered || gauge.areas == nullptr || area < 0 ||
        size_t(area) >= MouseAreaCount(gauge.areas))
        return false;
    return handler_(gauge, gauge.areas[area], MousePoint{x, y}, mouse_flags);
}

int PanelMouse::Press(size_t index, int x, int y, int64_t now_ms) {
    // Ends any area still held, running the repeats it had due up to now_ms, so that only one area
    // is ever repeating.
    Release(now_ms);
    const HostedGauge& gauge = *gauges_.at(index);
    if (!gauge.installed || !gauge.areas_registered) return -1;
    const int area = ChildAt(gauge.areas, x, y);
    if (area < 0) return -1;
    Act(index, area, x, y, kMouseLeftClick);
    // Registration is checked again because the click ran the gauge's module, which may have
    // unregistered its areas. The first repeat comes one period after the press: a press at 1000
    // ms repeats at 1125 ms.
    if (gauge.areas_registered && (gauge.areas[area].mouse_flags & kMouseRepeat) != 0)
        repeating_ = RepeatingArea{true, index, area, x, y, now_ms + kRepeatPeriodMs};
    return area;
}

void PanelMouse::Advance(int64_t now_ms) {
    // Catches up every period that fell due. With next_ms 1125 and now_ms 1400, the area acts at
    // 1125, 1250 and 1375, and next_ms becomes 1500. A failed Act stops the repeating.
    while (repeating_.active && now_ms >= repeating_.next_ms) {
        if (!Act(repeating_.gauge, repeating_.area, repeating_.x, repeating_.y, kMouseLeftClick | kMouseRepeat))
            repeating_.active = false;
        repeating_.next_ms += kRepeatPeriodMs;
    }
}

void PanelMouse::Release(int64_t now_ms) {
    // Repeats due up to the release time still run before the area stops.
    Advance(now_ms);
    repeating_.active = false;
}

void PanelMouse::Forget(size_t index) {
    if (repeating_.active && repeating_.gauge == index) repeating_.active = false;
}

bool PanelMouse::GaugeAt(int panel_x, int panel_y, size_t* index, int* x, int* y) const {
    // Scans from the last gauge back, because later gauges are drawn above earlier ones, so the
    // first hit is the topmost.
    for (size_t i = gauges_.size(); i-- > 0;) {
        const HostedGauge& gauge = *gauges_[i];
        if (!gauge.installed) continue;
        if (gauge.drawn.rect.Contains(panel_x, panel_y)) {
            *index = i;
            *x = panel_x - gauge.drawn.x;
            *y = panel_y - gauge.drawn.y;
            return true;
        }
    }
    return false;
}

AreaUnderPointer PanelMouse::At(size_t index, int x, int y) const {
    AreaUnderPointer found;
    const HostedGauge& gauge = *gauges_.at(index);
    if (!gauge.installed || !gauge.areas_registered) return found;
    // The cursor is set only when a Child is found. Help comes from HelpAt on its own, so a point
    // with help but no Child still shows a tooltip.
    found.area = ChildAt(gauge.areas, x, y);
    if (found.area >= 0) found.cursor = CursorOf(gauge.areas[found.area].cursor);
    found.help_id = HelpAt(gauge.areas, x, y);
    found.tooltip = HelpText(found.help_id);
    return found;
}

}  // namespace panel
