// Pictures for the host's tests: a canvas colour as the panel's picture holds
// it, a canvas made ready to draw as a module's bitmap would be, and small
// expected pictures written as rows of letters.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/picture/framebuffer.h"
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

// A picture written as rows of letters, one a pixel, each letter standing
// for the colour (0x00RRGGBB) legend gives it.
inline Framebuffer PictureOf(std::initializer_list<std::string_view> rows, const std::map<char, uint32_t>& legend) {
    Framebuffer picture;
    picture.Resize(rows.size() == 0 ? 0 : static_cast<int32_t>(rows.begin()->size()),
                   static_cast<int32_t>(rows.size()));
    int32_t y = 0;
    for (std::string_view row : rows) {
        EXPECT_EQ(row.size(), size_t(picture.width)) << "row " << y;
        for (int32_t x = 0; x < picture.width && size_t(x) < row.size(); ++x) {
            const auto colour = legend.find(row[size_t(x)]);
            EXPECT_NE(colour, legend.end()) << "'" << row[size_t(x)] << "' at " << x << "," << y;
            if (colour != legend.end()) picture.Row(y)[x] = colour->second;
        }
        ++y;
    }
    return picture;
}

// Whether two pictures are the same, pixel for pixel; when not, how many
// pixels differ and where the first is.
inline testing::AssertionResult SamePicture(const Framebuffer& actual, const Framebuffer& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height << ", not "
                                           << expected.width << " x " << expected.height;
    size_t differing = 0;
    int32_t first_x = 0, first_y = 0;
    for (int32_t y = 0; y < actual.height; ++y)
        for (int32_t x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
    if (differing == 0) return testing::AssertionSuccess();
    char colours[40];
    snprintf(colours, sizeof colours, "%06X where %06X", actual.At(first_x, first_y), expected.At(first_x, first_y));
    return testing::AssertionFailure() << differing << " pixel(s) differ, the first at " << first_x << "," << first_y
                                       << ": " << colours << " was expected";
}

}  // namespace panel
