// PNG encoding through libpng's write callbacks into a string.
#include "web/session/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <string.h>

#include <csetjmp>
#include <vector>

namespace panel::web {
namespace {

// Each piece of PNG output libpng produces is appended to the string given to png_set_write_fn.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing to flush: the output is a string in memory.
void NoFlush(png_structp) {}

bool Holds(const RgbaImage& image, const Rect& box) {
    // The pixel count check keeps every row pointer inside pixels. The box must equal its
    // intersection with the image, that is, lie wholly inside it.
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4 &&
           !box.Empty() && box.Intersect(Rect{0, 0, image.width, image.height}) == box;
}

}  // namespace

std::string EncodePng(const RgbaImage& image) { return EncodePng(image, Rect{0, 0, image.width, image.height}); }

std::string EncodePng(const RgbaImage& image, const Rect& box) {
    if (!Holds(image, box)) return {};
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng jumps back here on any error after this point. The partly written output is dropped
    // and empty bytes are returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToString, NoFlush);
    png_set_compression_level(png, Z_BEST_SPEED);
    // Sub filtering stores each byte as its difference from the byte one pixel (4 bytes) to the
    // left.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(box.w), static_cast<png_uint_32>(box.h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(image.width) * 4;
    // Rows are written straight from the full image: first points at column box.x, and each row
    // adds y strides. png_write_row's signature takes a non-const pointer.
    const uint8_t* first = image.pixels.data() + static_cast<size_t>(box.x) * 4;
    for (int32_t y = box.y; y < box.Bottom(); ++y)
        png_write_row(png, const_cast<png_bytep>(first + stride * static_cast<size_t>(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string CopyRgba(const RgbaImage& image, const Rect& box) {
    if (!Holds(image, box)) return {};
    std::string out;
    const size_t row = static_cast<size_t>(box.w) * 4;
    // The exact output size is reserved once: box.w * box.h * 4.
    out.reserve(row * static_cast<size_t>(box.h));
    const size_t stride = static_cast<size_t>(image.width) * 4;
    const char* first = reinterpret_cast<const char*>(image.pixels.data()) + static_cast<size_t>(box.x) * 4;
    for (int32_t y = box.y; y < box.Bottom(); ++y) out.append(first + stride * static_cast<size_t>(y), row);
    return out;
}

std::string EncodeRuns(const RgbaImage& image, const Rect& box) {
    if (!Holds(image, box)) return {};
    std::vector<uint32_t> palette;  // pixels as their four bytes read in memory order
    std::string runs;
    // Colours get indices in order of first appearance. The 256th distinct colour returns -1,
    // which empties the whole result, so every index fits the one-byte field.
    auto index_of = [&](uint32_t pixel) {
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == pixel) return static_cast<int>(i);
        if (palette.size() == kMaxRunColours) return -1;
        palette.push_back(pixel);
        return static_cast<int>(palette.size() - 1);
    };
    auto end_run = [&](int index, uint64_t length) {
        runs.push_back(static_cast<char>(index));
        // Length in LEB128, e.g. 300 (0x12C) is written as 0xAC then 0x02.
        for (; length >= 0x80; length >>= 7) runs.push_back(static_cast<char>((length & 0x7F) | 0x80));
        runs.push_back(static_cast<char>(length));
    };
    const size_t stride = static_cast<size_t>(image.width) * 4;
    int current = -1;
    uint64_t length = 0;
    for (int32_t y = box.y; y < box.Bottom(); ++y) {
        const uint8_t* row = image.pixels.data() + stride * static_cast<size_t>(y) + static_cast<size_t>(box.x) * 4;
        for (int32_t x = 0; x < box.w; ++x) {
            uint32_t pixel;
            // Pixels are copied as raw bytes into a uint32 and written back the same way, so the
            // palette keeps the R, G, B, A memory order on any byte order.
            memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
            const int index = current >= 0 && palette[size_t(current)] == pixel ? current : index_of(pixel);
            if (index < 0) return {};
            // current and length are not reset between rows, so a run of one colour carries across
            // the end of a row.
            if (index != current && length > 0) {
                end_run(current, length);
                length = 0;
            }
            current = index;
            ++length;
        }
    }
    if (length > 0) end_run(current, length);
    std::string out(1, static_cast<char>(palette.size()));
    for (uint32_t pixel : palette) out.append(reinterpret_cast<const char*>(&pixel), 4);
    return out + runs;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // This is the exact output size, e.g. 4 bytes give 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                     uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace panel::web
