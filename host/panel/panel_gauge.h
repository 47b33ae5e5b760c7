// The panel host's record of a gauge on the panel: its module and where it
// stands in its lifecycle, the buffers and evaluation list of its installed
// elements, what its callbacks last produced, its mouse areas, and the
// picture's record of it (drawn_gauge.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/loading/element_tree.h"
#include "host/loading/module_library.h"
#include "host/panel/module_sounds.h"
#include "host/picture/drawn_gauge.h"

struct ResourceTable;  // a Linux module's resources (platform/posix/resource_table.h)

namespace panel {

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

// The text buffer the host gives a readout while its gauge's elements are
// installed.
struct ReadoutBuffer {
    StringElement* readout = nullptr;
    std::vector<char> text;
};

struct HostedGauge {
    std::string name;
    std::string module_path;
    std::string error;  // why the gauge did not load; empty when it did

    std::unique_ptr<ModuleLibrary> library;
    GaugeHeader* header = nullptr;
    const ResourceTable* resources = nullptr;
    std::vector<ModuleSound> sounds;             // the module's WAVE resources
    bool installed = false;                      // Install has run and Kill has not since
    std::vector<ReadoutBuffer> readout_buffers;  // while the elements are installed
    std::vector<ElementReading> readings;        // by child index
    std::vector<ElementEvaluation> evaluations;  // in list order, while the elements are installed
    const MouseArea* areas = nullptr;
    bool areas_registered = false;
    DrawnGauge drawn;  // where it stands on the panel, and its elements as the picture draws them

    bool loaded() const { return header != nullptr; }
};

}  // namespace panel
