// Bounded decoding of the 8-bit palette bitmaps that gauge modules carry as
// resources. Every read is checked against the end of the bytes, and sizes
// are checked before anything is allocated.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "frame/gauge_interface.h"

namespace panel {

constexpr int32_t kMaxBitmapSide = 4096;  // pixels, either side
constexpr int kPaletteEntries = 256;

struct IndexedBitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t palette[kPaletteEntries] = {};  // 0x00RRGGBB; entries past the file's palette are black
    std::vector<uint8_t> pixels;             // palette indexes, rows top-down, width * height
};

// Decodes an uncompressed 8-bit BMP (file header, BITMAPINFOHEADER or a later
// version, rows bottom-up or top-down). Returns false, with what is wrong in
// *error, for anything else and for bytes that claim more than they hold;
// never reads outside bytes[0, length).
bool DecodeBitmap(const unsigned char* bytes, size_t length, IndexedBitmap* out, std::string* error);

// The two forms a bitmap's bytes come in: a BMP file (the 14-byte file
// header, then the info header), or the info header first with no file
// header, as a Windows BITMAP resource holds it.
enum class BitmapForm {
    kFile,
    kInfoFirst
};

struct BitmapInfo {
    int32_t width = 0;
    int32_t height = 0;  // absolute
    uint32_t bits_per_pixel = 0;
};

// True when bytes hold, in the given form, a BITMAPINFOHEADER (or a later
// version) with a positive width, a nonzero height and one plane. Reads the
// headers only.
bool ReadBitmapInfo(const unsigned char* bytes, size_t length, BitmapForm form, BitmapInfo* info);

// ReadBitmapInfo for a BMP file: size gets the width and the absolute height.
bool ReadBitmapSize(const unsigned char* bytes, size_t length, PixelSize* size);

}  // namespace panel
