// The panel's picture, drawn change by change.
#include "host/picture/panel_picture.h"

#include <algorithm>
#include <utility>

namespace panel {

// With no gauges yet, Resize makes a 1 x 1 panel at scale 1 and paints it.
PanelPicture::PanelPicture() { Resize(); }

void PanelPicture::SetPanel(uint32_t colour, std::vector<PanelLabel> labels, int32_t width, int32_t height) {
    colour_ = colour;
    labels_ = std::move(labels);
    // A zero or negative side means Resize sizes the panel to its gauges; width_ and height_ keep
    // their old values until then.
    explicit_size_ = width > 0 && height > 0;
    if (explicit_size_) {
        width_ = width;
        height_ = height;
    }
}

void PanelPicture::AddGauge(DrawnGauge* gauge) { gauges_.push_back(gauge); }

// The products are taken in int64, so they cannot overflow: a 2000-pixel-wide panel at scale 9
// gives 18000 > 16384 and does not fit.
bool PanelPicture::ScaleFits(int32_t scale) const {
    return scale >= 1 && scale <= kMaxPictureScale && int64_t(width_) * scale <= kMaxPictureSide &&
           int64_t(height_) * scale <= kMaxPictureSide;
}

bool PanelPicture::SetScale(int32_t scale) {
    // A rejected scale leaves scale_ and the picture as they were.
    if (!ScaleFits(scale)) return false;
    scale_ = scale;
    Resize();
    return true;
}

void PanelPicture::Resize() {
    if (!explicit_size_) {
        // Starting at 1 keeps the panel at least 1 x 1 with no gauges, or with gauges only at
        // negative coordinates.
        int32_t right = 1, bottom = 1;
        for (const DrawnGauge* gauge : gauges_) {
            right = std::max(right, gauge->rect.Right());
            bottom = std::max(bottom, gauge->rect.Bottom());
        }
        width_ = right;
        height_ = bottom;
    }
    while (scale_ > 1 && !ScaleFits(scale_)) --scale_;
    picture_.Resize(width_ * scale_, height_ * scale_);
    dirty_.Reset(Bounds());
    LooksChanged();  // the panel's bounds cut the looks' boxes
    redrawn_.Reset(Bounds());
    // The whole panel counts as redrawn, so every copy kept at another scale is repainted whole.
    redrawn_.Add(Bounds());
    ComposePainted(picture_, scale_, Bounds(), Scene(), painted_background_level_);
}

void PanelPicture::LooksChanged() {
    for (DrawnGauge* gauge : gauges_) gauge->looks_changed = true;
}

void PanelPicture::LookAgain(DrawnGauge& gauge, const HostLooks& host) {
    gauge.looks_changed = false;
    const LookContext context{Bounds(), host};
    for (DrawnElement& element : gauge.elements) {
        const ElementLook now = LookOf(gauge, element, context);
        // A changed look dirties both the old box, to uncover it, and the new one, to draw it.
        if (now == element.painted) continue;
        if (element.painted.visible) dirty_.Add(element.painted.box);
        if (now.visible) dirty_.Add(now.box);
        element.painted = now;
    }
}

void PanelPicture::TakeOff(DrawnGauge& gauge) {
    // The boxes come from the elements' painted looks, so they are marked before the elements are
    // cleared.
    for (const DrawnElement& element : gauge.elements)
        if (element.painted.visible) dirty_.Add(element.painted.box);
    gauge.elements_installed = false;
    gauge.elements.clear();
    FlushDirty();
}

void PanelPicture::FollowLighting(uint32_t level) {
    // The same level leaves nothing dirty and composes nothing.
    if (painted_background_level_ == level) return;
    painted_background_level_ = level;
    dirty_.Add(Bounds());
    FlushDirty();
}

void PanelPicture::ComposeDirty() {
    for (const Rect& rect : dirty_.rects()) {
        ComposePainted(picture_, scale_, rect, Scene(), painted_background_level_);
        // Each composed box goes into redrawn_, so a PaintCopy over redrawn() keeps a copy equal
        // to the picture.
        redrawn_.Add(rect);
    }
    dirty_.Clear();
}

bool PanelPicture::PaintCopy(Framebuffer* copy, int32_t scale, const Rect& region) const {
    if (!ScaleFits(scale)) {
        copy->Resize(0, 0);
        return false;
    }
    Rect area = region;
    // At another size the region is ignored and the whole copy is painted.
    if (copy->width != width_ * scale || copy->height != height_ * scale) {
        copy->Resize(width_ * scale, height_ * scale);
        area = Bounds();
    }
    ComposePainted(*copy, scale, area, Scene(), painted_background_level_);
    return true;
}

bool PanelPicture::RenderFull(Framebuffer* out, int32_t scale, const HostLooks& host) const {
    if (!ScaleFits(scale)) return false;
    out->Resize(width_ * scale, height_ * scale);
    // Composes from the looks worked out now rather than from the painted ones, so the result can
    // be set against picture_.
    ComposeLive(*out, scale, Bounds(), Scene(), LookContext{Bounds(), host});
    return true;
}

}  // namespace panel
