// Fuzzes the WAVE reader. The image lives in a heap block of exactly its size,
// so a read past its end is caught by AddressSanitizer; what the reader gives
// must lie inside the image.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "common/riff_wave.h"

namespace {

constexpr uint32_t kWantedSets[] = {
    kWaveFormat | kWaveData | kWaveDataSize,  // making a buffer
    kWaveData | kWaveDataSize,                // refilling a lost one
    kWaveFormat,
    kWaveData,
};

void CheckInside(const uint8_t* image, size_t size, const uint8_t* from, uint64_t bytes) {
    if (from < image || static_cast<uint64_t>(from - image) + bytes > size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    auto image = std::make_unique<uint8_t[]>(size);
    if (size > 0) memcpy(image.get(), data, size);
    for (uint32_t wanted : kWantedSets) {
        WaveView view{};
        if (!ReadRiffWave(image.get(), static_cast<uint32_t>(size), wanted, &view)) continue;
        if (wanted & kWaveFormat) {
            if (view.format == nullptr) __builtin_trap();
            CheckInside(image.get(), size, view.format, kWaveFormatMinimumBytes);
        }
        if (wanted & kWaveData) {
            if (view.data == nullptr) __builtin_trap();
            // With the size wanted too, the whole body is inside the image.
            CheckInside(image.get(), size, view.data, (wanted & kWaveDataSize) ? view.data_size : 0);
        }
    }
    return 0;
}
