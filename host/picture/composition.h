// Composing the panel's picture: how each element looks at a moment
// (LookOf), and painting a region of the panel from the bottom up (the
// panel's own colour, its labels, then every installed gauge's elements in
// drawing order) into a picture drawn at a whole scale.
#pragma once

#include <stdint.h>

#include <memory>
#include <span>
#include <vector>

#include "host/picture/dirty_region.h"
#include "host/picture/framebuffer.h"
#include "host/commands/panel_file.h"
#include "host/panel/panel_gauge.h"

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
// again and again. Most of it seldom changes: the panel's colour and labels
// and every element whose look has held for a while are composed once into
// a layer at the picture's scale and copied in, and only the elements above
// the layer (those that changed lately) are drawn each time. The layer
// takes as much memory as the picture.
//
// Each element starts in the layer when the layer is composed in full. An
// element seen in a new look leaves it (the layer is composed again in its
// box) and is drawn above it, until it has been seen in the same look
// kStillLooks times in a row. The drawing order holds: an element is in the
// layer only when no element drawn before it that is above the layer can
// reach into its box.
//
// The elements above the layer keep their pixels too: an element drawn a
// second time in the same look has the pixels it draws kept, in picture
// pixels at the layer's scale, and from then on they are copied in, until
// its look changes; an element whose look changes at every draw is drawn
// straight each time. Each icon and readout has room for one look (the one
// it shows now), made when the layer is composed in full and sized for the
// largest box its description allows, so that the memory taken does not
// depend on the looks shown; a look that does not fit, and a static element
// above the layer (only while the electrics fail or its description
// changes), are drawn straight.
class StaticLayer {
public:
    // How many times in a row an element above the layer is seen in the
    // same look (where a region it lies in is painted) before it joins the
    // layer: one that changes more often stays above it, so that the layer
    // is not composed again at every change.
    static constexpr uint8_t kStillLooks = 8;

    // ComposePainted of each region in turn, the same pixels. The layer is
    // brought up to date first: composed again where an element it holds
    // now looks different or is drawn from something else, or where one
    // joins it, and in full when the level, the scale, the picture's size or
    // the gauges' elements changed.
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
    void Refresh(const Framebuffer& target, int32_t scale, std::span<const Rect> regions, const PanelScene& scene,
                 uint32_t level);
    // Looks at element k (element of gauge) again: counts the times in a row
    // it was seen looking the same and drawn from the same, and has the
    // layer composed again where it held it when either changed. True when
    // which elements the layer holds must be worked out again.
    bool Look(size_t k, const PanelGauge& gauge, const PanelElement& element);
    // Works out again which elements the layer holds.
    void Arrange(const PanelScene& scene, const Rect& panel);
    // Draws what lies in region (panel pixels) of the elements above the
    // layer, each from its kept pixels when they hold its look.
    uint64_t DrawAbove(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene);
    // DrawAbove of an element whose sprite does not hold its look (key: what
    // it is drawn from besides its look): kept when drawn in the same look
    // again, else drawn straight.
    static uint64_t DrawNew(Framebuffer& target, int32_t scale, Sprite& sprite, const SpriteKey& key,
                            const PanelGauge& gauge, const PanelElement& element, const Rect& clip);
    // Copies the pixels of sprite, kept for box (picture pixels), inside clip.
    static uint64_t CopySprite(Framebuffer& target, Sprite& sprite, const Rect& box, const Rect& clip);

    Framebuffer pixels_;
    int32_t scale_ = 0;  // 0: compose it all at the next use
    uint32_t level_ = 0;
    DirtyRegion stale_;  // what to compose again (panel pixels)
    // By gauge: how many elements it had when last looked at, and the index
    // of its first in the lists by element below.
    std::vector<size_t> counts_;
    std::vector<size_t> first_;
    // By element, gauge after gauge.
    std::vector<ElementLook> looks_;            // as last seen; how the layer shows those it holds
    std::vector<SpriteKey> keys_;               // what it was last seen drawn from besides its look
    std::vector<uint8_t> still_;                // times in a row it was seen so, up to kStillLooks
    std::vector<uint8_t> held_;                 // the layer holds it
    std::vector<Rect> reaches_;                 // one above the layer: the most that what it shows can cover
    std::vector<std::vector<uint32_t>> above_;  // by gauge: its elements above the layer, in drawing order
    std::vector<Rect> blockers_;                // scratch: the reaches of the elements above the layer so far
    std::vector<std::vector<Sprite>> sprites_;  // by gauge, by element
};

}  // namespace panel
