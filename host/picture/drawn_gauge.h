// The picture's record of a gauge on the panel: where it stands, and its
// elements with their images and how the picture shows each. The panel host
// keeps one in its own record of the gauge and fills it in as the gauge
// installs and kills its elements.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "frame/gauge_interface.h"
#include "host/picture/panel_image.h"
#include "host/picture/rect.h"

namespace panel {

constexpr size_t kLookTextBytes = 64;  // characters of a readout the picture looks at, NUL included

// Everything that decides how an element looks; the picture repaints an
// element when this changes.
struct ElementLook {
    bool visible = false;
    int32_t image = -1;      // image drawn (StaticElement 0, IconElement its index)
    uint32_t level = 255;    // lighting level applied, 0 to 255
    uint64_t highlight = 0;  // highlighted characters of a readout
    Rect box;                // panel pixels covered
    char text[kLookTextBytes] = {};

    // The text as a block: compared member by member, it would be compared
    // one character at a time.
    bool operator==(const ElementLook& other) const {
        return visible == other.visible && image == other.image && level == other.level &&
               highlight == other.highlight && box == other.box && memcmp(text, other.text, sizeof text) == 0;
    }
};

// An element as the picture draws it: its description, its decoded images
// (none for a readout) and how the picture shows it now.
struct DrawnElement {
    const ElementHeader* element = nullptr;
    std::vector<PanelImage> images;
    ElementLook painted;
};

struct DrawnGauge {
    int32_t x = 0;  // its top-left corner, panel pixels
    int32_t y = 0;
    Rect rect;                           // panel pixels: the background's box; empty until known
    bool elements_installed = false;     // between InstallElements and KillElements: its elements show
    std::vector<DrawnElement> elements;  // the root, then its children in list order
    // Something that decides how its elements look may have changed since
    // its last Draw (a callback's image index or text, a click, Install, the
    // lighting, a failure, a selection, the panel's size or scale): the next
    // Draw looks at each element again. Otherwise Draw has nothing to look
    // at. (Kill needs no mark: it takes the elements off the picture itself.)
    bool looks_changed = true;
};

}  // namespace panel
