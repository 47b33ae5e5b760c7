// The bounded BMP reader.
#include "host/loading/bitmap.h"

#include <string.h>

namespace panel {

namespace {

// The file header holds the BM signature at byte 0 and the pixel offset at byte 10; the info
// header follows it.
constexpr size_t kFileHeaderBytes = 14;
// Later header versions are longer, so the palette's place comes from the size the file gives, not
// from this constant.
constexpr uint32_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER; V4 and V5 extend it
constexpr uint32_t kUncompressed = 0;      // BI_RGB

// A view of the bytes whose reads fail past the end instead of reading on.
class BoundedReader {
public:
    // Borrows the bytes without owning them; they must outlive the reader.
    BoundedReader(const unsigned char* bytes, size_t length) : bytes_(bytes), length_(length) {}
    // Offset is tested first so that length_ - offset cannot wrap and offset + count is never
    // formed: length 10, offset 8, count 4 fails since 4 > 2.
    bool Has(size_t offset, size_t count) const { return offset <= length_ && count <= length_ - offset; }
    // Little-endian, as BMP fields are.
    bool U16(size_t offset, uint32_t* value) const {
        if (!Has(offset, 2)) return false;
        *value = uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8;
        return true;
    }
    bool U32(size_t offset, uint32_t* value) const {
        if (!Has(offset, 4)) return false;
        *value = uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8 | uint32_t(bytes_[offset + 2]) << 16 |
                 uint32_t(bytes_[offset + 3]) << 24;
        return true;
    }
    // Unchecked: callers test the range with Has first.
    const unsigned char* At(size_t offset) const { return bytes_ + offset; }

private:
    const unsigned char* bytes_;
    size_t length_;
};

// error may be null, as ReadBitmapInfo passes it; returning false lets callers write return
// Fail(...).
bool Fail(std::string* error, const char* what) {
    if (error != nullptr) *error = what;
    return false;
}

struct Header {
    uint32_t pixel_offset;
    uint32_t info_size;
    int32_t width;
    int32_t height;  // absolute
    bool top_down;
    uint32_t bits;
    uint32_t compression;
    uint32_t colours;
};

// The info header at `at`: its size, width, height, planes and bits. The
// whole BITMAPINFOHEADER must be there.
bool ReadInfoHeader(const BoundedReader& in, size_t at, Header* header, std::string* error) {
    uint32_t width = 0, height = 0, planes = 0;
    // The whole 40-byte header is required although only its first 16 bytes are read here;
    // DecodeBitmap relies on this when it reads the compression and colour count further into it.
    if (!in.Has(at, kInfoHeaderBytes) || !in.U32(at, &header->info_size) || !in.U32(at + 4, &width) ||
        !in.U32(at + 8, &height) || !in.U16(at + 12, &planes) || !in.U16(at + 14, &header->bits))
        return Fail(error, "the bitmap ends inside its header");
    if (header->info_size < kInfoHeaderBytes)
        return Fail(error, "unsupported bitmap header (older than BITMAPINFOHEADER)");
    header->width = static_cast<int32_t>(width);
    int32_t signed_height = static_cast<int32_t>(height);
    // The raw fields are cast to signed, so a width of 2^31 or more becomes negative and is
    // refused. INT32_MIN is refused as a height because its negation does not fit.
    if (header->width <= 0 || signed_height == 0 || signed_height == INT32_MIN)
        return Fail(error, "the bitmap's width or height is zero or negative");
    // A negative height marks rows stored top-down; a positive one, bottom-up.
    header->top_down = signed_height < 0;
    header->height = signed_height < 0 ? -signed_height : signed_height;
    if (planes != 1) return Fail(error, "the bitmap has more than one plane");
    return true;
}

// A BMP file: the file header, then the info header.
bool ReadHeader(const BoundedReader& in, Header* header, std::string* error) {
    if (!in.Has(0, 2) || in.At(0)[0] != 'B' || in.At(0)[1] != 'M')
        return Fail(error, "not a BMP file (no \"BM\" signature)");
    if (!in.U32(10, &header->pixel_offset)) return Fail(error, "the bitmap ends inside its header");
    return ReadInfoHeader(in, kFileHeaderBytes, header, error);
}

}  // namespace

bool ReadBitmapInfo(const unsigned char* bytes, size_t length, BitmapForm form, BitmapInfo* info) {
    if (bytes == nullptr) return false;
    const BoundedReader in(bytes, length);
    Header header{};
    // The info-first form has its header at byte 0; error text is dropped in both forms.
    const bool read =
        form == BitmapForm::kFile ? ReadHeader(in, &header, nullptr) : ReadInfoHeader(in, 0, &header, nullptr);
    if (!read) return false;
    info->width = header.width;
    info->height = header.height;
    info->bits_per_pixel = header.bits;
    return true;
}

bool ReadBitmapSize(const unsigned char* bytes, size_t length, PixelSize* size) {
    BitmapInfo info;
    if (!ReadBitmapInfo(bytes, length, BitmapForm::kFile, &info)) return false;
    size->width = info.width;
    size->height = info.height;
    return true;
}

bool DecodeBitmap(const unsigned char* bytes, size_t length, IndexedBitmap* out, std::string* error) {
    if (bytes == nullptr) return Fail(error, "no bitmap bytes");
    BoundedReader in(bytes, length);
    Header header{};
    if (!ReadHeader(in, &header, error)) return false;
    // Offsets 30 and 46 are the compression and colour-count fields of an info header starting at
    // byte 14, inside the 40 bytes ReadHeader already required.
    if (!in.U32(30, &header.compression) || !in.U32(46, &header.colours))
        return Fail(error, "the bitmap ends inside its header");
    if (header.bits != 8) return Fail(error, "not an 8-bit palette bitmap");
    if (header.compression != kUncompressed) return Fail(error, "compressed bitmaps are not supported");
    // Sides are bounded before anything is allocated: at most 4096 × 4096 palette indexes.
    if (header.width > kMaxBitmapSide || header.height > kMaxBitmapSide)
        return Fail(error, "the bitmap is larger than 4096 pixels on a side");
    // A colour count of 0 means the full 256-entry palette.
    const uint32_t colours = header.colours == 0 ? kPaletteEntries : header.colours;
    if (colours > kPaletteEntries) return Fail(error, "the bitmap's palette has more than 256 colours");

    // With a 40-byte info header the palette starts at byte 54; the 64-bit sum keeps a huge
    // info_size from wrapping.
    const uint64_t palette_offset = kFileHeaderBytes + uint64_t(header.info_size);
    if (!in.Has(static_cast<size_t>(palette_offset), size_t(colours) * 4))
        return Fail(error, "the bitmap ends inside its palette");
    if (header.pixel_offset < palette_offset) return Fail(error, "the bitmap's pixels start inside its header");

    const uint64_t stride = (uint64_t(header.width) + 3) & ~uint64_t(3);
    // Rows are padded to multiples of 4 bytes, but the last row needs only width bytes: width 5
    // and height 3 give stride 8 and 8 × 2 + 5 = 21 bytes.
    const uint64_t needed = stride * uint64_t(header.height - 1) + uint64_t(header.width);
    if (!in.Has(header.pixel_offset, static_cast<size_t>(needed)))
        return Fail(error, "the bitmap ends inside its pixels");

    // All 256 entries are cleared first, so indexes past the file's palette read black.
    for (int i = 0; i < kPaletteEntries; ++i) out->palette[i] = 0;
    for (uint32_t i = 0; i < colours; ++i) {
        const unsigned char* entry = in.At(static_cast<size_t>(palette_offset) + i * 4);  // blue, green, red, unused
        out->palette[i] = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | uint32_t(entry[0]);
    }
    out->width = header.width;
    out->height = header.height;
    out->pixels.resize(size_t(header.width) * size_t(header.height));
    for (int32_t row = 0; row < header.height; ++row) {
        // A bottom-up file stores the top row last: with height 3, output row 0 comes from file
        // row 2.
        const int32_t file_row = header.top_down ? row : header.height - 1 - row;
        const unsigned char* source = in.At(header.pixel_offset + static_cast<size_t>(stride) * size_t(file_row));
        // Each row's padding bytes are left behind.
        memcpy(out->pixels.data() + size_t(row) * size_t(header.width), source, size_t(header.width));
    }
    return true;
}

}  // namespace panel
