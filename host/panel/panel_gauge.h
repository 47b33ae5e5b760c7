// The panel host's record of a gauge on the panel: its module, its elements
// with their images and how the picture shows each, and what its callbacks
// last produced.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/loading/element_tree.h"
#include "host/picture/framebuffer.h"
#include "host/loading/module_library.h"
#include "host/panel/module_sounds.h"
#include "host/picture/panel_image.h"
#include "host/loading/service_dispatch.h"

struct ResourceTable;  // a Linux module's resources (platform/posix/resource_table.h)

namespace panel {

constexpr size_t kLookTextBytes = 64;  // characters of a readout the renderer looks at, NUL included

// Everything that decides how an element looks; the renderer repaints an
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

struct PanelElement {
    ElementHeader* element = nullptr;
    int child_index = -1;  // -1 for the root
    std::vector<PanelImage> images;
    std::vector<char> text_buffer;  // the buffer given to a StringElement
    ElementLook painted;            // how the picture shows it now
};

// An element the host evaluates each Update (an icon or a readout), with the
// places in the host's variable table (variable_table.h) of the variables
// its SourceVariables name, found when the gauge installs its elements: a
// gauge's description does not change while it is installed. Small, so that
// a gauge's list takes few cache lines.
struct ElementEvaluation {
    ElementHeader* element = nullptr;
    uint32_t places[3] = {};   // of each SourceVariable: an icon's one, a readout's three
    int16_t child_index = -1;  // its reading; -1 for the root
    uint8_t kind = 0;          // ElementKind
};
static_assert(sizeof(ElementEvaluation) <= 32, "a gauge's evaluation list in few cache lines");
static_assert(kMaxChildren <= INT16_MAX, "a child index fits an ElementEvaluation");

// What a child's callback last produced; kept while the module is loaded,
// across Kill and Install.
struct ElementReading {
    int32_t kind = -1;     // ElementKind; -1 before the first install
    bool written = false;  // the callback has run
    std::string text;      // a readout's text, as it wrote it
    double result = 0.0;   // an icon's result
};

struct PanelGauge {
    std::string name;
    std::string module_path;
    int32_t x = 0;
    int32_t y = 0;
    std::string error;  // why the gauge did not load; empty when it did

    std::unique_ptr<ModuleLibrary> library;
    GaugeHeader* header = nullptr;
    const ResourceTable* resources = nullptr;
    std::vector<ModuleSound> sounds;             // the module's WAVE resources
    bool installed = false;                      // Install has run and Kill has not since
    bool elements_installed = false;             // between InstallElements and KillElements
    std::vector<PanelElement> elements;          // the root, then its children in list order
    std::vector<ElementReading> readings;        // by child index
    std::vector<ElementEvaluation> evaluations;  // in list order, while the elements are installed
    // Something that decides how its elements look may have changed since
    // its last Draw (a callback's image index or text, a click, Install, the
    // lighting, a failure, a selection, the panel's size or scale): the next
    // Draw looks at each element again. Otherwise Draw has nothing to look
    // at. (Kill needs no mark: it takes the elements off the picture itself.)
    bool looks_changed = true;
    const MouseArea* areas = nullptr;
    bool areas_registered = false;
    Rect rect;  // panel pixels: the background's box

    bool loaded() const { return header != nullptr; }
};

}  // namespace panel
