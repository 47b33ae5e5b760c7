// Rendered frames encoded for the page, into memory: PNG, raw RGBA and palette runs.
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

// The part of the image in box as palette runs, which a page turns back
// into pixels in one pass with nothing to decode:
//   byte 0: n, the number of colours (1 to kMaxRunColours);
//   n colours of 4 bytes, R, G, B, A;
//   runs to the end: a colour's index (1 byte) and how many pixels in a row
//   have it (LEB128: 7 bits a byte, low first, the top bit set on all but
//   the last), row after row, top-down, a run going on across rows.
// Empty where CopyRgba is, and for a part of more than kMaxRunColours colours.
constexpr size_t kMaxRunColours = 255;
std::string EncodeRuns(const RgbaImage& image, const Rect& box);

// Standard base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace panel::web
