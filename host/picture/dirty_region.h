// The part of the panel the change-driven drawing has yet to repaint: a few
// disjoint rectangles in panel pixels, so that nothing is painted twice.
#pragma once

#include <stddef.h>

#include <span>

#include "host/picture/framebuffer.h"

namespace panel {

class DirtyRegion {
public:
    // Rectangles kept apart at most; one more merges them all into one.
    static constexpr size_t kMaxRects = 32;

    // Empties the region; from now on only what lies inside bounds is added.
    void Reset(const Rect& bounds) {
        bounds_ = bounds;
        count_ = 0;
    }
    void Clear() { count_ = 0; }

    // Adds rect, cut to the bounds. A rectangle that touches one already in
    // the region is merged with it into their union, and so on until it
    // touches none, so the rectangles stay disjoint.
    void Add(const Rect& rect);

    bool empty() const { return count_ == 0; }
    std::span<const Rect> rects() const { return {rects_, count_}; }

private:
    Rect bounds_;
    Rect rects_[kMaxRects];
    size_t count_ = 0;
};

}  // namespace panel
