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
//
// The elements above the layer keep their pixels too: an element drawn a
// second time in the same look has the pixels it draws kept, in picture
// pixels at the layer's scale, and from then on they are copied in, until
// its look changes; an element whose look changes at every draw is drawn
// straight each time. Each element above the layer has room for one look
// (the one it shows now), made when it comes above the layer or the scale
// changes and sized for the largest box its description allows, so that
// the memory taken does not depend on the looks shown; a look that does not
// fit is drawn straight.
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
    // What an element's pixels are drawn from besides its look and the
    // layer's scale: which it is, where, and what of its description the
    // look does not hold.
    struct SpriteKey {
        const ElementHeader* element = nullptr;
        int32_t x = 0;  // panel pixels: the element's top-left corner
        int32_t y = 0;
        uint32_t flags = 0;        // its image_flags
        uint32_t colours[3] = {};  // a readout's background, text and highlight colours
        int32_t text_box[2] = {};  // a readout's box width and height
        bool operator==(const SpriteKey&) const = default;
    };
    // An element's pixels as drawn in one look: a picture of its box at the
    // layer's scale, and the runs of the pixels it draws there as copies.
    struct Sprite {
        struct Copy {
            uint32_t to;     // in a picture whose rows are `stride` apart, from the box's top-left corner
            uint32_t from;   // in pixels, from their top-left corner
            uint32_t count;  // pixels
        };
        const ElementHeader* room_for = nullptr;  // the element its room was made for, at room_scale
        int32_t room_scale = 0;
        SpriteKey key;  // what it was last drawn from, with look
        ElementLook look;
        bool kept = false;                 // pixels and copies hold that look
        Framebuffer pixels;                // the look's box, at the scale
        std::vector<Copy> copies;          // its runs, row after row
        std::vector<uint32_t> row_starts;  // row r's copies: [row_starts[r], row_starts[r + 1])
        int32_t stride = 0;                // that the copies' `to` are for
        uint64_t drawn_pixels = 0;         // in all its copies
    };

    static SpriteKey KeyOf(const PanelGauge& gauge, const PanelElement& element);
    // Makes sprite's room for element at scale.
    static void MakeRoom(Sprite& sprite, const PanelElement& element, int32_t scale);
    // Draws element, shown as sprite.look, into sprite's pixels and finds
    // their runs; false, with nothing kept, when they do not fit its room.
    static bool Keep(Sprite& sprite, int32_t scale, const PanelGauge& gauge, const PanelElement& element);
    // Points sprite's copies at a picture whose rows are stride pixels apart.
    static void Aim(Sprite& sprite, int32_t stride);
    void Refresh(const Framebuffer& target, int32_t scale, const PanelScene& scene, uint32_t level);
    // Draws what lies in region (panel pixels) of the elements above the
    // layer, each from its kept pixels when they hold its look.
    uint64_t DrawAbove(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene);
    // DrawAbove of an element whose sprite does not hold its look: kept
    // when drawn in the same look again, else drawn straight.
    static uint64_t DrawNew(Framebuffer& target, int32_t scale, Sprite& sprite, const PanelGauge& gauge,
                            const PanelElement& element, const Rect& clip);
    // Copies the pixels of sprite, kept for box (picture pixels), inside clip.
    static uint64_t CopySprite(Framebuffer& target, Sprite& sprite, const Rect& box, const Rect& clip);

    Framebuffer pixels_;
    int32_t scale_ = 0;  // 0: compose it all at the next use
    uint32_t level_ = 0;
    std::vector<size_t> held_;        // by gauge: how many of its first elements the layer holds
    std::vector<ElementLook> looks_;  // how the layer shows the elements it holds, gauge after gauge
    DirtyRegion stale_;               // what to compose again (panel pixels)
    std::vector<size_t> holdable_;    // scratch, kept for its capacity: the elements each gauge may have held now
    std::vector<Rect> above_;         // scratch: the boxes of the gauges with elements above the layer so far
    std::vector<std::vector<Sprite>> sprites_;  // by gauge, by element
    std::vector<size_t> element_counts_;        // by gauge: its elements when its sprites were last looked at
};

}  // namespace panel
