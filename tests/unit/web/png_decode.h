// PNG bytes and palette runs back to RGBA pixels, for the tests that check what was encoded.
#pragma once

#include <png.h>

#include <string>

#include "web/session/panel_session.h"

namespace panel::web {

// A PNG's pixels as RGBA; an empty image when it does not decode.
inline RgbaImage DecodePng(const std::string& png) {
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&decoded, png.data(), png.size())) return {};
    decoded.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.pixels.resize(PNG_IMAGE_SIZE(decoded));
    if (!png_image_finish_read(&decoded, nullptr, image.pixels.data(), 0, nullptr)) return {};
    image.width = static_cast<int32_t>(decoded.width);
    image.height = static_cast<int32_t>(decoded.height);
    return image;
}

// Palette runs (EncodeRuns) of a width x height part as RGBA, decoded as
// the page decodes them; an empty image when they do not make that many pixels.
inline RgbaImage DecodeRuns(const std::string& runs, int32_t width, int32_t height) {
    const size_t count = runs.empty() ? 0 : uint8_t(runs[0]);
    if (count == 0 || runs.size() < 1 + count * 4) return {};
    RgbaImage image{width, height, {}};
    size_t i = 1 + count * 4;
    while (i < runs.size()) {
        const size_t colour = uint8_t(runs[i++]);
        uint64_t length = 0;
        int shift = 0;
        uint8_t byte = 0x80;
        while ((byte & 0x80) != 0 && i < runs.size()) {
            byte = uint8_t(runs[i++]);
            length |= uint64_t(byte & 0x7F) << shift;
            shift += 7;
        }
        if (colour >= count || image.pixels.size() + length * 4 > size_t(width) * size_t(height) * 4) return {};
        for (uint64_t n = 0; n < length; ++n)
            image.pixels.insert(image.pixels.end(), runs.begin() + long(1 + colour * 4), runs.begin() + long(5 + colour * 4));
    }
    if (image.pixels.size() != size_t(width) * size_t(height) * 4) return {};
    return image;
}

}  // namespace panel::web
