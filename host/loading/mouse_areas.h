// Reading a gauge's mouse-area list the way a host does: records in list
// order, half-open boxes in background pixels (x <= px < x + width).
#pragma once

#include <stddef.h>

#include "frame/gauge_interface.h"

namespace panel {

// More records than this are taken as a list that lost its EndOfList.
constexpr size_t kMaxMouseAreas = 4096;

// Records before EndOfList, up to kMaxMouseAreas.
size_t MouseAreaCount(const MouseArea* areas);

bool AreaContains(const MouseArea& area, int x, int y);

// The index of the first Child whose box holds the point, or -1.
int ChildAt(const MouseArea* areas, int x, int y);

// The help id of the first Parent with a help id whose box holds the point
// (the outer Parent's empty box stands for the whole gauge), or 0.
int32_t HelpAt(const MouseArea* areas, int x, int y);

// What a click on a Child does: its handler is called with the point and
// the given mouse flags, or, without a handler, send(event_id) is called.
// Returns false when the record is no Child or has neither.
template <typename Send>
bool ActOnArea(const MouseArea& area, MousePoint point, uint32_t mouse_flags, Send&& send) {
    if (area.kind != kMouseChild) return false;
    if (area.handler != nullptr) {
        area.handler(&point, mouse_flags);
        return true;
    }
    if (area.event_id != 0) {
        send(area.event_id);
        return true;
    }
    return false;
}

}  // namespace panel
