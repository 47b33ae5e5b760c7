// BMP encoding for the resource generator.
#include "tools/resgen/bitmap_writer.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeBitmap(const Canvas& canvas) {
    // File header, BITMAPINFOHEADER and a full 256-entry palette: 14 + 40 + 1024 = 1078 bytes
    // before the pixels.
    constexpr uint32_t kHeaderBytes = 14 + 40 + 256 * 4;
    const uint32_t width = static_cast<uint32_t>(canvas.width());
    const uint32_t height = static_cast<uint32_t>(canvas.height());
    // Each row of one-byte indices is padded to a multiple of 4 bytes: width 594 gives 596, width
    // 100 stays 100.
    const uint32_t stride = (width + 3) & ~3u;
    const uint32_t image_bytes = stride * height;

    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + image_bytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, kHeaderBytes + image_bytes);
    Put32(out, 0);             // reserved
    Put32(out, kHeaderBytes);  // offset of the pixels
    Put32(out, 40);            // BITMAPINFOHEADER
    Put32(out, width);
    Put32(out, height);  // positive: rows stored bottom-up
    Put16(out, 1);       // planes
    Put16(out, 8);       // bits per pixel
    Put32(out, 0);       // BI_RGB, uncompressed
    Put32(out, image_bytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 256);  // colours used
    Put32(out, 0);    // important colours: all
    for (uint32_t i = 0; i < 256; ++i) {
        // Palette slots past the canvas's own are black, so the table always has the 256 entries
        // the header declares; each is stored blue, green, red, zero.
        Rgb colour = i < canvas.PaletteSize() ? canvas.PaletteColour(static_cast<uint8_t>(i)) : kBlack;
        out.push_back(colour.b);
        out.push_back(colour.g);
        out.push_back(colour.r);
        out.push_back(0);
    }
    // Bottom-up order: the canvas's last row goes first; row-- > 0 stops after row 0 without
    // wrapping the unsigned counter.
    for (uint32_t row = height; row-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) out.push_back(canvas.GetIndex(static_cast<int>(x), static_cast<int>(row)));
        for (uint32_t pad = width; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}
