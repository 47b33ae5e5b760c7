// libpng reading and writing. libpng reports errors by longjmp, so nothing
// with a destructor lives across the setjmp in the functions below.
#include "host/picture/png_io.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

namespace panel {

namespace {

// Closes the file on every early return of WritePng and ReadPng.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Either side of a PNG that ReadPng takes is at most 32768 pixels.
constexpr int32_t kMaxPngSide = 1 << 15;

bool WriteRows(FILE* file, png_bytep* rows, int32_t width, int32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // libpng longjmps back here on any later error, so one branch frees both structs for a failed
    // info allocation and for every failure after it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // 8 bits a channel, RGB without alpha, not interlaced; each row pointer must address width * 3
    // bytes.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads into rgb (3 bytes a pixel); width and height set on success.
bool ReadRows(FILE* file, std::vector<uint8_t>* rgb, std::vector<png_bytep>* rows, int32_t* width, int32_t* height) {
    // rgb and rows belong to the caller, so no object with a destructor lives across the setjmp
    // below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // png_error longjmps to the setjmp branch, so this returns false; it also bounds the buffer at
    // 32768 * 3 * 32768 bytes.
    if (w == 0 || h == 0 || w > kMaxPngSide || h > kMaxPngSide) png_error(png, "unsupported size");
    // Palette and low-bit grey expand to 8 bits, 16-bit channels drop to 8, alpha is dropped and
    // grey becomes RGB, so the rows should hold three bytes a pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    // Any layout the transforms do not bring to exactly 3 bytes a pixel is refused.
    if (png_get_rowbytes(png, info) != size_t(w) * 3) png_error(png, "unsupported format");
    rgb->resize(size_t(w) * 3 * h);
    rows->resize(h);
    // The rows point into one contiguous buffer, top-down, as ReadPng later walks it.
    for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = rgb->data() + size_t(y) * w * 3;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Framebuffer& picture, std::string* error) {
    // An empty picture is refused before fopen, so no file is created.
    if (picture.width <= 0 || picture.height <= 0) {
        *error = path + ": nothing to write";
        return false;
    }
    File file(fopen(path.c_str(), "wb"));
    if (!file) {
        *error = path + ": cannot write: " + strerror(errno);
        return false;
    }
    // Each 0x00RRGGBB pixel becomes three bytes R, G, B; the top byte is dropped.
    std::vector<uint8_t> rgb(size_t(picture.width) * 3 * size_t(picture.height));
    std::vector<png_bytep> rows(size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* out = rgb.data() + size_t(y) * size_t(picture.width) * 3;
        rows[size_t(y)] = out;
        const uint32_t* in = picture.Row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            *out++ = static_cast<uint8_t>(in[x] >> 16);
            *out++ = static_cast<uint8_t>(in[x] >> 8);
            *out++ = static_cast<uint8_t>(in[x]);
        }
    }
    // fflush brings out buffered write errors before the file is closed.
    if (!WriteRows(file.get(), rows.data(), picture.width, picture.height) || fflush(file.get()) != 0) {
        *error = path + ": cannot write the PNG";
        return false;
    }
    // release hands the file to this fclose so its result can be checked and File does not close
    // it again.
    if (fclose(file.release()) != 0) {
        *error = path + ": cannot write: " + strerror(errno);
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, Framebuffer* picture, std::string* error) {
    File file(fopen(path.c_str(), "rb"));
    if (!file) {
        *error = path + ": cannot read: " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> rgb;
    std::vector<png_bytep> rows;
    int32_t width = 0, height = 0;
    if (!ReadRows(file.get(), &rgb, &rows, &width, &height)) {
        *error = path + ": not a PNG this reader takes";
        return false;
    }
    // Resize makes the pixels row-major like rgb, so one linear pass packs each three bytes back
    // into 0x00RRGGBB.
    picture->Resize(width, height);
    const uint8_t* in = rgb.data();
    for (uint32_t& pixel : picture->pixels) {
        pixel = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        in += 3;
    }
    return true;
}

}  // namespace panel
