// The picture a viewer needs: the whole frame at its scale, or the part of it
// that changed since the frame the viewer has.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "web/session/panel_state.h"

namespace panel::web {

// A picture for a viewer: the whole frame at a scale, or the part of it in
// box (frame pixels at that scale) that changed since the last one it got.
// A small part of few colours goes as palette runs: a page turns those into
// pixels in one pass and draws them at once, where a PNG is decoded off its
// main thread and takes longer to show; a knob's part, a few colours in
// long runs, takes a few hundred bytes.
struct FramePatch {
    int32_t scale = 1;
    Rect box;
    bool whole = true;
    bool runs = false;                         // bytes are palette runs (EncodeRuns); else PNG
    std::shared_ptr<const std::string> bytes;  // null: nothing to draw
};

// The most pixels of a part sent as runs; bigger parts, parts of more colours
// than runs hold, and whole frames go as PNG.
constexpr int64_t kMaxRunsPatchPixels = 16384;

// The picture that brings a viewer at scale whose frame is at frame version
// `since` (0: none) to the snapshot's frame: the part of the frame that
// changed since, or the whole frame when the viewer has none, the snapshot
// does not remember that far back, or the part is half the frame or more.
// The PNG is the snapshot's, shared by every viewer in the same place. No
// PNG when the snapshot holds no frame at scale.
FramePatch PatchFor(const Snapshot& snapshot, int32_t scale, uint64_t since);

}  // namespace panel::web
