// Merging dirty rectangles.
#include "host/picture/dirty_region.h"

namespace panel {

void DirtyRegion::Add(const Rect& rect) {
    Rect merged = rect.Intersect(bounds_);
    if (merged.Empty()) return;
    for (size_t i = 0; i < count_;) {
        if (rects_[i].Touches(merged)) {
            merged = merged.Union(rects_[i]);
            rects_[i] = rects_[--count_];
            i = 0;  // the larger rectangle may touch one already passed
        } else {
            ++i;
        }
    }
    if (count_ == kMaxRects) {
        for (size_t i = 0; i < count_; ++i) merged = merged.Union(rects_[i]);
        count_ = 0;
    }
    rects_[count_++] = merged;
}

}  // namespace panel
