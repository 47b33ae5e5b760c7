// The panel's mouse: which gauge and which of its mouse areas a point finds
// (records in list order), a press, the repeats of an area held down, the
// release, and the cursor and help text a point shows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/panel/cursor.h"
#include "host/panel/panel_gauge.h"

namespace panel {

constexpr int64_t kRepeatPeriodMs = 125;  // a held repeating area acts again this often (8 a second)

// What the pointer finds at a point of a gauge: the area a click there
// reaches, the cursor and the help.
struct AreaUnderPointer {
    int area = -1;  // the Child that would take a click, or -1
    Cursor cursor = Cursor::kNone;
    int32_t help_id = 0;
    std::string tooltip;  // the help text, empty without help
};

// The host's own tooltip text for a help id ("" for none).
std::string HelpText(int32_t help_id);

class PanelMouse {
public:
    // Has area, a Child of gauge's, act on point with mouse_flags, calling
    // into the gauge's module as the host does (ActOnArea); returns whether
    // it acted.
    using Handler =
        std::function<bool(HostedGauge& gauge, const MouseArea& area, MousePoint point, uint32_t mouse_flags)>;

    // gauges: the panel's, in drawing order, kept by the caller.
    PanelMouse(const std::vector<std::unique_ptr<HostedGauge>>& gauges, Handler handler)
        : gauges_(gauges), handler_(std::move(handler)) {}

    // The mouse at a point in a gauge's background pixels. Press acts on the
    // first Child there (in list order) and returns its index, or -1. An area
    // with the repeat flag acts again every kRepeatPeriodMs while held.
    int Press(size_t gauge, int x, int y, int64_t now_ms);
    void Advance(int64_t now_ms);  // the repeats that fall due up to now_ms
    void Release(int64_t now_ms);
    // An area of gauge held down acts no more (the gauge is being killed).
    void Forget(size_t gauge);

    // The topmost installed gauge under a panel point, and the point in its pixels.
    bool GaugeAt(int panel_x, int panel_y, size_t* gauge, int* x, int* y) const;
    AreaUnderPointer At(size_t gauge, int x, int y) const;

private:
    bool Act(size_t gauge, int area, int x, int y, uint32_t mouse_flags);

    const std::vector<std::unique_ptr<HostedGauge>>& gauges_;
    Handler handler_;

    // The repeating area held down, and when it acts next.
    struct RepeatingArea {
        bool active = false;
        size_t gauge = 0;
        int area = -1;
        int x = 0;
        int y = 0;
        int64_t next_ms = 0;
    } repeating_;
};

}  // namespace panel
