// The panel's picture, drawn change by change: a gauge's Draw looks at its
// elements again when something that decides their looks may have changed
// (DrawnGauge::looks_changed), marks the boxes of those whose look changed
// dirty (dirty_region.h), and those boxes are composed again from the bottom
// up (composition.h). The boxes redrawn are kept for whoever keeps a copy of
// the picture at another scale (PaintCopy).
#pragma once

#include <stdint.h>

#include <span>
#include <vector>

#include "host/picture/composition.h"
#include "host/picture/dirty_region.h"
#include "host/picture/drawn_gauge.h"
#include "host/picture/framebuffer.h"
#include "host/picture/panel_label.h"

namespace panel {

constexpr int32_t kMaxPictureScale = 16;    // largest whole scale factor of the picture
constexpr int32_t kMaxPictureSide = 16384;  // pixels of the scaled picture, either side

class PanelPicture {
public:
    PanelPicture();
    PanelPicture(const PanelPicture&) = delete;
    PanelPicture& operator=(const PanelPicture&) = delete;

    // What lies on the panel under the gauges, its colour (0x00RRGGBB) and
    // labels, and its size: width x height, or with 0 just large enough for
    // every gauge. Shows from the next Resize.
    void SetPanel(uint32_t colour, std::vector<PanelLabel> labels, int32_t width, int32_t height);
    // Puts a gauge on the panel above those put before; the caller keeps it
    // for as long as the picture lives.
    void AddGauge(DrawnGauge* gauge);
    // Sizes the panel and the picture (after gauges were put on the panel)
    // and paints it whole; every gauge looks at its elements at its next Draw.
    void Resize();

    // Changes show from the next Draw of the gauge concerned (the panel's own
    // colour at the next FollowLighting).
    bool SetScale(int32_t scale);  // false when the panel does not fit at that scale
    int32_t scale() const { return scale_; }
    int32_t width() const { return width_; }  // panel pixels
    int32_t height() const { return height_; }
    const Framebuffer& framebuffer() const { return picture_; }

    // A gauge's Draw: looks at its elements again if its looks changed,
    // marking dirty the boxes of those whose look changed, then composes
    // what is dirty. Inline: a Draw with nothing to do makes no call.
    void Draw(DrawnGauge& gauge, const HostLooks& host) {
        if (gauge.looks_changed) LookAgain(gauge, host);
        FlushDirty();
    }
    // Takes the gauge's elements off the picture (its elements are no longer
    // installed) and composes what they covered.
    void TakeOff(DrawnGauge& gauge);
    // Every gauge looks at its elements at its next Draw.
    void LooksChanged();
    // The panel's own colour and labels follow the lighting: the whole
    // panel is composed again when level is not the one they show.
    void FollowLighting(uint32_t level);
    // Nothing is composed any more (while the panel is taken down).
    void StopPainting() { dirty_.Reset(Rect{}); }

    // A full repaint of the current state at scale into out, for comparison;
    // false when the scale is out of range.
    bool RenderFull(Framebuffer* out, int32_t scale, const HostLooks& host) const;
    // The boxes (panel pixels) in which the picture has been redrawn since
    // ForgetRedrawn: a copy of the picture at another scale that is painted
    // in them (PaintCopy) stays the same as the picture.
    std::span<const Rect> redrawn() const { return redrawn_.rects(); }
    void ForgetRedrawn() { redrawn_.Clear(); }
    // Paints region (panel pixels) of copy, the picture drawn at scale, as
    // the picture shows it now. A copy of another size is first made the
    // panel's size at scale and painted whole. False, with copy emptied, when
    // the panel cannot be drawn at that scale.
    bool PaintCopy(Framebuffer* copy, int32_t scale, const Rect& region) const;
    // Has the whole panel repainted at the next Draw (for measuring).
    void InvalidateAll() { dirty_.Add(Bounds()); }

private:
    Rect Bounds() const { return Rect{0, 0, width_, height_}; }
    bool ScaleFits(int32_t scale) const;
    PanelScene Scene() const { return {colour_, labels_, gauges_}; }
    // Composes what is dirty into the picture; inline, so that a Draw that
    // left nothing dirty makes no call.
    void FlushDirty() {
        if (!dirty_.empty()) ComposeDirty();
    }
    [[gnu::noinline]] void ComposeDirty();
    // Looks at each of the gauge's elements again, and marks dirty where one
    // changed.
    [[gnu::noinline]] void LookAgain(DrawnGauge& gauge, const HostLooks& host);

    std::vector<DrawnGauge*> gauges_;  // in drawing order
    int32_t width_ = 1;
    int32_t height_ = 1;
    bool explicit_size_ = false;
    uint32_t colour_ = 0x222428;
    std::vector<PanelLabel> labels_;  // drawn on the panel's colour, under the gauges
    int32_t scale_ = 1;
    Framebuffer picture_;
    uint32_t painted_background_level_ = 255;
    DirtyRegion dirty_;
    DirtyRegion redrawn_;
};

}  // namespace panel
