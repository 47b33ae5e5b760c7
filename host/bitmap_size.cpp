// Bounded read of a BMP header's pixel size.
#include "host/bitmap_size.h"

namespace {

// Assembles four bytes with the least significant first, as BMP stores its fields; bytes 0x10 0x00
// 0x00 0x00 give 16.
uint32_t Read32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool ReadBitmapSize(const unsigned char* bytes, size_t length, PixelSize* size) {
    if (bytes == nullptr || length < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    int32_t width = static_cast<int32_t>(Read32(bytes + 18));
    int32_t height = static_cast<int32_t>(Read32(bytes + 22));
    // A negative height marks rows stored top to bottom, so only its magnitude is kept; INT32_MIN
    // is refused because negating it would overflow int32_t.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    size->width = width;
    size->height = height < 0 ? -height : height;
    return true;
}
