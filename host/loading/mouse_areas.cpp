// Mouse-area list reading shared by the hosts.
#include "host/loading/mouse_areas.h"

#include <stdint.h>

namespace panel {

size_t MouseAreaCount(const MouseArea* areas) {
    size_t count = 0;
    if (areas == nullptr) return 0;
    while (count < kMaxMouseAreas && areas[count].kind != kMouseEndOfList) ++count;
    return count;
}

bool AreaContains(const MouseArea& area, int x, int y) {
    // The subtraction is done in 64 bits so that x - area.x cannot overflow int. With x = 10,
    // area.x = 4 and width 6, 6 < 6 is false, so the point is outside the box.
    return x >= area.x && int64_t(x) - area.x < area.width && y >= area.y && int64_t(y) - area.y < area.height;
}

int ChildAt(const MouseArea* areas, int x, int y) {
    const size_t count = MouseAreaCount(areas);
    for (size_t i = 0; i < count; ++i)
        if (areas[i].kind == kMouseChild && AreaContains(areas[i], x, y)) return static_cast<int>(i);
    return -1;
}

int32_t HelpAt(const MouseArea* areas, int x, int y) {
    const size_t count = MouseAreaCount(areas);
    for (size_t i = 0; i < count; ++i) {
        const MouseArea& area = areas[i];
        if (area.kind != kMouseParent || area.help_id == 0) continue;
        // This case matches any point, even one outside the listed box.
        bool whole_gauge = area.width == 0 && area.height == 0;
        if (whole_gauge || AreaContains(area, x, y)) return area.help_id;
    }
    return 0;
}

}  // namespace panel
