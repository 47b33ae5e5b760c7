// Reads the pixel size from a BMP image without going past its end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/gauge_interface.h"

// True when bytes hold a BMP file header and a BITMAPINFOHEADER; size gets
// the width and the absolute height.
bool ReadBitmapSize(const unsigned char* bytes, size_t length, PixelSize* size);
