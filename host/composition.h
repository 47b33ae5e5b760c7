// Composing the panel's picture: how each element looks at a moment
// (LookOf), and painting a region of the panel from the bottom up (the
// panel's own colour, its labels, then every installed gauge's elements in
// drawing order) into a picture drawn at a whole scale.
#pragma once

#include <stdint.h>

#include <memory>
#include <span>
#include <vector>

#include "host/dirty_region.h"
#include "host/framebuffer.h"
#include "host/panel_file.h"
#include "host/panel_gauge.h"

namespace panel {

// The host's state that decides how an element looks, besides the element.
struct LookContext {
    Rect panel;                           // the panel's pixels: nothing shows outside them
    uint32_t lighting_level = 255;        // 0 (dark) to 255: dims what is not Bright
    bool electrical_failure = false;      // hides the elements that fail with the electrics
    std::span<const int32_t> selections;  // the active host selections, sorted
};

// How element of gauge looks now: what it shows, at which level, in which
// box (cut to the gauge's background and the panel). Not visible when the
// gauge's elements are not installed, the element fails with the electrics
// during a failure, its image is missing or out of range, or its box is empty.
ElementLook LookOf(const PanelGauge& gauge, const PanelElement& element, const LookContext& context);

// What lies on the panel, bottom up: its own colour, its labels, the gauges
// in drawing order.
struct PanelScene {
    uint32_t colour = 0;  // 0x00RRGGBB
    std::span<const PanelLabel> labels;
    std::span<const std::unique_ptr<PanelGauge>> gauges;
};

// Paints region (panel pixels) of target, a picture of the panel at scale,
// from nothing: the elements as they look now under context, the panel's
// colour and labels at its lighting (a full repaint). Returns the picture
// pixels written; nothing outside the region changes.
uint64_t ComposeLive(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                     const LookContext& context);

// Paints region (panel pixels) of target, a picture of the panel at scale,
// as the change-driven picture shows it: each element as it was last drawn
// (its painted look), the panel's colour and labels at background_level.
// Returns the picture pixels written; nothing outside the region changes.
uint64_t ComposePainted(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                        uint32_t background_level);

// ComposePainted for the change-driven picture itself, repainted in part
// again and again. Its bottom seldom changes: the panel's colour and labels
// and each gauge's leading static elements (its background and the static
// elements right after it) are composed once into a layer at the picture's
// scale and copied in, and only the elements above them are drawn each time.
// The layer takes as much memory as the picture.
//
// A gauge's leading static elements are held in the layer only when no gauge
// drawn before it has elements above the layer whose gauge box meets its
// own: where gauges overlap, the later one is drawn in full over the layer,
// so the drawing order holds.
class StaticLayer {
public:
    // ComposePainted of each region in turn, the same pixels. The layer is
    // brought up to date first: composed again where an element it holds was
    // last drawn differently, and in full when the level, the scale, the
    // picture's size or the elements held changed.
    uint64_t ComposePainted(Framebuffer& target, int32_t scale, std::span<const Rect> regions, const PanelScene& scene,
                            uint32_t background_level);
    // Has the layer composed in full at its next use: for a change of the
    // panel's colour or labels, which it does not watch.
    void Forget();

private:
    void Refresh(const Framebuffer& target, int32_t scale, const PanelScene& scene, uint32_t level);

    Framebuffer pixels_;
    int32_t scale_ = 0;  // 0: compose it all at the next use
    uint32_t level_ = 0;
    std::vector<size_t> held_;        // by gauge: how many of its first elements the layer holds
    std::vector<ElementLook> looks_;  // how the layer shows the elements it holds, gauge after gauge
    DirtyRegion stale_;               // what to compose again (panel pixels)
    std::vector<size_t> holdable_;    // scratch, kept for its capacity: the elements each gauge may have held now
    std::vector<Rect> above_;         // scratch: the boxes of the gauges with elements above the layer so far
};

}  // namespace panel
