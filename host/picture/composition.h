// Composing the panel's picture: how each element looks at a moment
// (LookOf), and painting a region of the panel from the bottom up (the
// panel's own colour, its labels, then every installed gauge's elements in
// drawing order) into a picture drawn at a whole scale.
#pragma once

#include <stdint.h>

#include <span>

#include "host/picture/drawn_gauge.h"
#include "host/picture/framebuffer.h"
#include "host/picture/panel_label.h"

namespace panel {

// The host's state that decides how an element looks.
struct HostLooks {
    uint32_t lighting_level = 255;        // 0 (dark) to 255: dims what is not Bright
    bool electrical_failure = false;      // hides the elements that fail with the electrics
    std::span<const int32_t> selections;  // the active host selections, sorted
};

// What decides how an element looks, besides the element.
struct LookContext {
    Rect panel;  // the panel's pixels: nothing shows outside them
    HostLooks host;
};

// How element of gauge looks now: what it shows, at which level, in which
// box (cut to the gauge's background and the panel). Not visible when the
// gauge's elements are not installed, the element fails with the electrics
// during a failure, its image is missing or out of range, or its box is empty.
ElementLook LookOf(const DrawnGauge& gauge, const DrawnElement& element, const LookContext& context);

// What lies on the panel, bottom up: its own colour, its labels, the gauges
// in drawing order.
struct PanelScene {
    uint32_t colour = 0;  // 0x00RRGGBB
    std::span<const PanelLabel> labels;
    std::span<DrawnGauge* const> gauges;
};

// Paints region (panel pixels) of target, a picture of the panel at scale,
// from nothing: the elements as they look now under context, the panel's
// colour and labels at its lighting (a full repaint). Nothing outside the
// region changes.
void ComposeLive(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                 const LookContext& context);

// Paints region (panel pixels) of target, a picture of the panel at scale,
// as the change-driven picture shows it: each element as it was last drawn
// (its painted look), the panel's colour and labels at background_level.
// Nothing outside the region changes.
void ComposePainted(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                    uint32_t background_level);

}  // namespace panel
