// Which picture brings a viewer up to date.
#include "web/api/frame_patches.h"

namespace panel::web {

FramePatch PatchFor(const Snapshot& snapshot, int32_t scale, uint64_t since) {
    FramePatch patch;
    patch.scale = scale;
    auto frame = snapshot.frames.find(scale);
    // No frame at this scale: bytes stay null.
    if (frame == snapshot.frames.end()) return patch;
    const Rect whole{0, 0, frame->second->width, frame->second->height};
    patch.box = whole;
    Rect changed;
    // A viewer with no frame, or one older than the snapshot remembers, gets the whole PNG.
    if (since != 0 && snapshot.ChangedSince(since, &changed)) {
        changed = changed.Scaled(scale).Intersect(whole);
        if (changed.Empty()) return patch;  // no bytes: nothing to draw
        const int64_t pixels = int64_t(changed.w) * changed.h;
        // Only a part under half the frame goes alone: in a 200 × 100 frame a 100 × 100 change
        // (10000 × 2, not below 20000) sends the whole frame.
        if (pixels * 2 < int64_t(whole.w) * whole.h) {
            patch.box = changed;
            patch.whole = false;
            if (pixels <= kMaxRunsPatchPixels) patch.bytes = snapshot.Runs(scale, changed);
            // Runs may come back empty, for too many colours, and then the part goes as PNG.
            patch.runs = patch.bytes && !patch.bytes->empty();
            if (!patch.runs) patch.bytes = snapshot.Png(scale, changed);
            return patch;
        }
    }
    patch.bytes = snapshot.Png(scale);
    return patch;
}

}  // namespace panel::web
