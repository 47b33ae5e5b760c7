// Rendered frames encoded for the page, into memory: PNG, raw and deflated RGBA.
#pragma once

#include <string>

#include "web/session/panel_session.h"

namespace panel::web {

// The image as PNG bytes (8-bit RGBA, fast compression), or the part of it
// in box. Empty when the image's size and pixel count disagree or the box
// is empty or not within the image.
std::string EncodePng(const RgbaImage& image);
std::string EncodePng(const RgbaImage& image, const Rect& box);

// The pixels of the image in box as they are: box.w * box.h * 4 bytes, R, G,
// B, A, rows top-down. Empty where EncodePng would be.
std::string CopyRgba(const RgbaImage& image, const Rect& box);

// The same bytes as CopyRgba in a zlib stream (RFC 1950): what a page
// inflates with DecompressionStream("deflate"). Empty where CopyRgba is.
std::string DeflateRgba(const RgbaImage& image, const Rect& box);

// Standard base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace panel::web
