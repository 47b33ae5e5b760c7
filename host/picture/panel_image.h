// Preparing a gauge's bitmaps for drawing: decoded once when the gauge
// installs its elements, with the runs of pixels that are not black found
// then, so that drawing a Transparent image skips its black spans.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/loading/bitmap.h"
#include "host/loading/element_tree.h"
#include "host/picture/row_runs.h"

struct ResourceTable;  // a Linux module's resources (platform/posix/resource_table.h)

namespace panel {

// One bitmap, decoded and ready to draw.
struct PanelImage {
    IndexedBitmap bitmap;
    bool loaded = false;
    RowRuns runs;  // the runs of pixels that are not black
    mutable uint32_t shaded[kPaletteEntries] = {};
    mutable int shaded_level = -1;  // the lighting level `shaded` was made for
};

// Decodes a bitmap resource's bytes into *image and finds its runs. Returns
// false, with what is wrong in *problem, when the bytes do not decode; the
// image then stays not loaded.
bool PrepareImage(const unsigned char* bytes, size_t length, PanelImage* image, std::string* problem);

// The images of an element from the module's resources: one for a static
// element, image_count for an icon (none when negative, kMaxImagesPerElement
// when more), image i from BITMAP resource resource_id + 3 * i. An image that
// is missing or does not decode stays not loaded. What went wrong is added to
// *problems, one line each, in order.
std::vector<PanelImage> LoadElementImages(const ResourceTable* resources, const ElementHeader& element,
                                          std::vector<std::string>* problems);

}  // namespace panel
