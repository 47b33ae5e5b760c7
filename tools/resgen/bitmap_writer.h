// Encodes a Canvas as an uncompressed 8-bit, 256-colour Windows BMP file.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/resgen/canvas.h"

// File header (14 bytes), BITMAPINFOHEADER (40), a palette of 256 entries
// (unused entries black) and the rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> EncodeBitmap(const Canvas& canvas);
