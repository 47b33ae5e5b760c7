// Pictures for the host's tests: a canvas colour as the panel's picture holds
// it, and a canvas made ready to draw as a module's bitmap would be.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "host/picture/panel_image.h"
#include "tools/resgen/bitmap_writer.h"
#include "tools/resgen/canvas.h"

namespace panel {

inline uint32_t Pack(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

inline PanelImage Prepared(const Canvas& canvas) {
    const std::vector<uint8_t> bytes = EncodeBitmap(canvas);
    PanelImage image;
    std::string problem;
    EXPECT_TRUE(PrepareImage(bytes.data(), bytes.size(), &image, &problem)) << problem;
    return image;
}

}  // namespace panel
