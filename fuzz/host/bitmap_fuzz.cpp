// Fuzzes the host's bitmap reader. The bytes are copied into a heap block of
// exactly their size, so a read past the end is caught by AddressSanitizer;
// a decoded bitmap must be as large as its header says, and the header reads
// the same with and without the file header.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/loading/bitmap.h"

using namespace panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    IndexedBitmap bitmap;
    std::string error;
    const bool decoded = DecodeBitmap(bytes.data(), bytes.size(), &bitmap, &error);
    PixelSize header{};
    const bool sized = ReadBitmapSize(bytes.data(), bytes.size(), &header);
    // The bytes as a bitmap without a file header, as a Windows BITMAP
    // resource holds it: read within bounds, and a BMP file with its file
    // header cut off gives the same header.
    BitmapInfo info{};
    ReadBitmapInfo(bytes.data(), bytes.size(), BitmapForm::kInfoFirst, &info);
    if (size >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
        std::vector<unsigned char> dib(bytes.begin() + 14, bytes.end());
        const bool read = ReadBitmapInfo(dib.data(), dib.size(), BitmapForm::kInfoFirst, &info);
        if (read != sized) __builtin_trap();
        if (read && (info.width != header.width || info.height != header.height)) __builtin_trap();
    }
    if (decoded) {
        if (!sized || header.width != bitmap.width || header.height != bitmap.height) __builtin_trap();
        if (bitmap.pixels.size() != size_t(bitmap.width) * size_t(bitmap.height)) __builtin_trap();
        if (bitmap.width > kMaxBitmapSide || bitmap.height > kMaxBitmapSide) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // every rejection says why
    }
    return 0;
}
