// PNG bytes back to RGBA pixels, for the tests that check what was encoded.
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

}  // namespace panel::web
