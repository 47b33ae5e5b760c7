// The RIFF WAVE chunk walk, bounded by the RIFF size and by the image's size.
#include "common/riff_wave.h"

#include <string.h>

namespace {

constexpr uint32_t kRiffHeaderBytes = 12;  // "RIFF", size, "WAVE"
constexpr uint32_t kChunkHeaderBytes = 8;  // tag, size

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

bool TagIs(const uint8_t* bytes, const char (&tag)[5]) { return memcmp(bytes, tag, 4) == 0; }

}  // namespace

bool ReadRiffWave(const uint8_t* image, uint32_t image_size, uint32_t wanted, WaveView* view) {
    const bool want_format = (wanted & kWaveFormat) != 0;
    const bool want_data = (wanted & kWaveData) != 0;
    const bool want_size = (wanted & kWaveDataSize) != 0;
    if (want_format) view->format = nullptr;
    if (want_data) view->data = nullptr;
    if (want_size) view->data_size = 0;

    if (image == nullptr || image_size < kRiffHeaderBytes || !TagIs(image, "RIFF") || !TagIs(image + 8, "WAVE"))
        return false;
    // Offsets are 64-bit so that no size field can wrap them. The RIFF size
    // says where chunks may start; what is read of a chunk, its header and a
    // body that is taken, must lie inside the image.
    const uint64_t riff_end = 8 + uint64_t{ReadLittleEndian32(image + 4)};

    uint64_t offset = kRiffHeaderBytes;
    while (offset < riff_end) {
        if (offset + kChunkHeaderBytes > image_size) return false;  // a chunk header cut off by the image's end
        const uint8_t* chunk = image + offset;
        const uint32_t size = ReadLittleEndian32(chunk + 4);
        const uint64_t body = offset + kChunkHeaderBytes;
        const bool body_inside = body + size <= image_size;

        if (TagIs(chunk, "fmt ") && want_format && view->format == nullptr) {
            if (size < kWaveFormatMinimumBytes || !body_inside) return false;
            view->format = image + body;
            if ((!want_data || view->data != nullptr) && (!want_size || view->data_size != 0)) return true;
        } else if (TagIs(chunk, "data") &&
                   ((want_data && view->data == nullptr) || (want_size && view->data_size == 0))) {
            if (!body_inside) return false;
            if (want_data) view->data = image + body;
            if (want_size) view->data_size = size;
            if (!want_format || view->format != nullptr) return true;
        }
        offset = body + size + (size & 1u);  // bodies of odd size carry one pad byte
    }
    return false;
}
