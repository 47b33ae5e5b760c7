// The bounded BMP reader: what the resource generator writes decodes exactly,
// and anything malformed, truncated or oversized is rejected with a message
// without a read past the end (the bytes live in an exactly-sized heap block,
// so AddressSanitizer sees any over-read).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "host/loading/bitmap.h"
#include "tools/resgen/bitmap_writer.h"
#include "tools/resgen/canvas.h"

namespace panel {
namespace {

// The odd width of 7 makes every stored 8-bit row carry one padding byte, which the truncation
// test counts on. The first two rows are red and green and one pixel of the last row is a third
// colour, so all three rows differ and a row-order mistake shows.
Canvas Sample() {
    Canvas canvas(7, 3);  // rows padded from 7 to 8 bytes
    canvas.FillRect(0, 0, 7, 1, Rgb{255, 0, 0});
    canvas.FillRect(0, 1, 7, 1, Rgb{0, 255, 0});
    canvas.Set(6, 2, Rgb{1, 2, 3});
    return canvas;
}

// Writes value least significant byte first, the order BMP header fields are stored in:
// 0xFFFFFFFD, the bits of -3, at offset 22 becomes FD FF FF FF. Nothing checks at + 4 against the
// size, so callers keep the field inside the vector.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Each decode reads from its own copy; shrink_to_fit asks for the capacity to equal the size,
// though the standard lets the request be ignored.
bool Decode(const std::vector<uint8_t>& bytes, IndexedBitmap* out, std::string* error) {
    std::vector<uint8_t> exact(bytes);  // nothing after the last byte
    exact.shrink_to_fit();
    return DecodeBitmap(exact.data(), exact.size(), out, error);
}

TEST(BitmapReaderTest, DecodesWhatTheGeneratorWrites) {
    const Canvas canvas = Sample();
    IndexedBitmap bitmap;
    std::string error;
    // The generator's own output goes straight into the reader, so this holds the writer and the
    // reader to one format.
    ASSERT_TRUE(Decode(EncodeBitmap(canvas), &bitmap, &error)) << error;
    ASSERT_EQ(bitmap.width, 7);
    ASSERT_EQ(bitmap.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            const Rgb c = canvas.Get(x, y);
            // The palette entry a pixel's index selects must equal the canvas colour packed as
            // 0xRRGGBB, so Rgb{1, 2, 3} at (6, 2) must come out as 0x010203. Indexing by y * 7 + x
            // also checks that the pixels come back unpadded, top row first.
            EXPECT_EQ(bitmap.palette[bitmap.pixels[size_t(y * 7 + x)]], uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b)
                << x << "," << y;
        }
}

TEST(BitmapReaderTest, TopDownRowsComeOutInTheSameOrder) {
    std::vector<uint8_t> bytes = EncodeBitmap(Sample());
    // Turn the file top-down: negative height, rows reversed.
    Put32(bytes, 22, static_cast<uint32_t>(-3));
    // The pixel data follows the 14-byte file header, the 40-byte info header and a 256-entry
    // palette of 4 bytes each, 1078 bytes in all. A stored row of 7 one-byte pixels is padded to
    // the next multiple of 4, which gives 8.
    const size_t pixels = 14 + 40 + 1024, stride = 8;
    // The rows are copied out first because reversing them in place would overwrite row 0 before
    // it is moved to row 2.
    std::vector<uint8_t> rows(bytes.begin() + pixels, bytes.end());
    // Row 0 takes the old row 2 and row 2 takes the old row 0; row 1 is copied onto itself.
    for (size_t row = 0; row < 3; ++row)
        memcpy(bytes.data() + pixels + row * stride, rows.data() + (2 - row) * stride, stride);
    IndexedBitmap bottom_up, top_down;
    std::string error;
    // The unmodified bottom-up encoding is the reference: the reader must give both files the same
    // top-row-first order.
    ASSERT_TRUE(Decode(EncodeBitmap(Sample()), &bottom_up, &error));
    ASSERT_TRUE(Decode(bytes, &top_down, &error)) << error;
    EXPECT_EQ(top_down.pixels, bottom_up.pixels);
}

TEST(BitmapReaderTest, EveryTruncationIsRejectedUntilTheLastPixel) {
    const std::vector<uint8_t> bytes = EncodeBitmap(Sample());
    // The last row needs its 7 pixels, not its padding byte.
    const size_t needed = bytes.size() - 1;
    // Every prefix from empty to the whole file is tried. With the 1078-byte preamble and three
    // 8-byte rows the file is 1102 bytes, so lengths 0 to 1100 must fail, while 1101 (missing only
    // the last row's padding) and 1102 must decode.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        IndexedBitmap bitmap;
        std::string error;
        // The prefix also goes through Decode, so it sits in an exactly-sized block of its own.
        const bool decoded = Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), &bitmap, &error);
        EXPECT_EQ(decoded, length >= needed) << "length " << length;
        // Every refusal must come with a message.
        if (!decoded) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// A Windows BITMAP resource holds the file without its 14-byte file header;
// both forms give the same header fields, and neither reads past the end.
TEST(BitmapReaderTest, ReadsTheInfoHeaderInBothForms) {
    const std::vector<uint8_t> file = EncodeBitmap(Sample());
    std::vector<uint8_t> top_down(file);
    // Height -3 marks the copy top-down; only the header is read here, so its rows are left as
    // they are.
    Put32(top_down, 22, static_cast<uint32_t>(-3));
    // Dropping the first 14 bytes gives the info-first form of either file.
    const auto info_first = [](const std::vector<uint8_t>& bytes) {
        return std::vector<uint8_t>(bytes.begin() + 14, bytes.end());
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        BitmapForm form;
    } kRows[] = {
        {"file", file, BitmapForm::kFile},
        {"info first", info_first(file), BitmapForm::kInfoFirst},
        {"top-down file", top_down, BitmapForm::kFile},
        {"top-down info first", info_first(top_down), BitmapForm::kInfoFirst},
    };
    for (const auto& row : kRows) {
        // A whole header is 54 bytes in the file form (file header plus the 40-byte info header)
        // and 40 bytes in the info-first form; nothing past it is needed.
        const size_t header = row.form == BitmapForm::kFile ? 14 + 40 : 40;
        // Each prefix up to exactly the header is tried, and only the full header may be read, so
        // 53 bytes of the file form must fail.
        for (size_t length = 0; length <= header; ++length) {
            std::vector<uint8_t> exact(row.bytes.begin(), row.bytes.begin() + long(length));
            exact.shrink_to_fit();
            BitmapInfo info;
            ASSERT_EQ(ReadBitmapInfo(exact.data(), exact.size(), row.form, &info), length == header)
                << row.name << ", length " << length;
            if (length < header) continue;
            EXPECT_EQ(info.width, 7) << row.name;
            // The top-down copies still report a height of 3, so the reader gives the row count,
            // not the signed field.
            EXPECT_EQ(info.height, 3) << row.name;
            EXPECT_EQ(info.bits_per_pixel, 8u) << row.name;
        }
    }
    BitmapInfo info;
    // Read as a file, the info-first bytes have the info header where the signature belongs, so
    // they must be refused. The temporary vector lasts to the end of the statement, so its data
    // pointer holds for the call.
    EXPECT_FALSE(ReadBitmapInfo(info_first(file).data(), file.size() - 14, BitmapForm::kFile, &info));  // no "BM"
}

// One corruption of an otherwise valid encoding. A field at a BMP header offset is overwritten (0
// signature, 10 pixel offset, 14 info header size, 18 width, 22 height, 26 planes, 28 bits per
// pixel, 30 compression, 46 colours used), and message must then appear in the error.
struct Malformed {
    const char* name;
    size_t at;  // where the 32-bit field is written (or SIZE_MAX for none)
    // The reader takes signed fields as signed: 0xFFFFFFF0 is a width of -16, and 0x80000000 is
    // the most negative height, which has no positive counterpart and must be refused rather than
    // read as top-down.
    uint32_t value;
    // When set, only the low two bytes of value are written, least significant first.
    bool sixteen;  // a 16-bit field
    // Only this part of the reader's error is looked for; the rest of the message is not compared.
    const char* message;
};

// Lets gtest print a parameter by its row name when a case fails.
void PrintTo(const Malformed& bad, std::ostream* out) { *out << bad.name; }

class MalformedBitmap : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedBitmap, IsRejectedWithItsReason) {
    // Only one field changes per row, so the message found names that field's check.
    // TallerThanTheFile keeps its height of 4000 under the 4096 limit, so it fails on the pixels
    // running past the end instead.
    const Malformed& row = GetParam();
    std::vector<uint8_t> bytes = EncodeBitmap(Sample());
    if (row.sixteen) {
        bytes[row.at] = static_cast<uint8_t>(row.value);
        bytes[row.at + 1] = static_cast<uint8_t>(row.value >> 8);
    } else {
        Put32(bytes, row.at, row.value);
    }
    IndexedBitmap bitmap;
    std::string error;
    EXPECT_FALSE(Decode(bytes, &bitmap, &error));
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Fields, MalformedBitmap,
    testing::Values(Malformed{"Signature", 0, 0x4D41, true, "no \"BM\""},
                    Malformed{"CoreHeader", 14, 12, false, "unsupported bitmap header"},
                    Malformed{"ZeroWidth", 18, 0, false, "zero or negative"},
                    Malformed{"NegativeWidth", 18, 0xFFFFFFF0u, false, "zero or negative"},
                    Malformed{"ZeroHeight", 22, 0, false, "zero or negative"},
                    Malformed{"MinimumHeight", 22, 0x80000000u, false, "zero or negative"},
                    Malformed{"TwoPlanes", 26, 2, true, "more than one plane"},
                    Malformed{"TrueColour", 28, 24, true, "not an 8-bit palette bitmap"},
                    Malformed{"Compressed", 30, 1, false, "compressed"},
                    Malformed{"HugeWidth", 18, 100000, false, "larger than 4096"},
                    Malformed{"HugeHeight", 22, 5000, false, "larger than 4096"},
                    Malformed{"PaletteTooLarge", 46, 257, false, "more than 256 colours"},
                    Malformed{"HeaderPastTheEnd", 14, 0x7FFFFFF0u, false, "ends inside its palette"},
                    Malformed{"PixelsInsideTheHeader", 10, 20, false, "start inside its header"},
                    Malformed{"PixelsPastTheEnd", 10, 0xFFFFFF00u, false, "ends inside its pixels"},
                    Malformed{"TallerThanTheFile", 22, 4000, false, "ends inside its pixels"}),
    [](const testing::TestParamInfo<Malformed>& param) { return std::string(param.param.name); });
// clang-format on

TEST(BitmapReaderTest, SmallPaletteLeavesTheRestBlack) {
    std::vector<uint8_t> bytes = EncodeBitmap(Sample());
    Put32(bytes, 46, 2);  // two colours in use; the pixels still start at the same offset
    IndexedBitmap bitmap;
    std::string error;
    // The pixel offset is untouched, so the file still holds the full palette area, but only its
    // first two entries are taken.
    ASSERT_TRUE(Decode(bytes, &bitmap, &error)) << error;
    EXPECT_EQ(bitmap.palette[1], 0xFF0000u);
    // Every entry past the declared count is zero, whatever the file holds after the second entry.
    for (int i = 2; i < kPaletteEntries; ++i) EXPECT_EQ(bitmap.palette[i], 0u) << i;
}

}  // namespace
}  // namespace panel
