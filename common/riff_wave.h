// Reading a RIFF WAVE image in place: finds the "fmt " and "data" chunks
// without copying anything.
#pragma once

#include <stdint.h>

// Which WaveView fields a caller wants (bits, combined with |).
enum WaveField : uint32_t {
    kWaveFormat = 0x1,
    kWaveData = 0x2,
    kWaveDataSize = 0x4,
};

constexpr uint32_t kWaveFormatMinimumBytes = 14;  // the basic wave format record (WAVEFORMAT)

// Every field refers into the image; fields not wanted are left untouched.
struct WaveView {
    const uint8_t* format;  // body of the "fmt " chunk; null until found
    const uint8_t* data;    // body of the "data" chunk: the samples; null until found
    uint32_t data_size;     // the "data" chunk's size field; 0 until found
};

// Walks the chunks that start before the end the RIFF size gives, from offset
// 12, and never reads past image_size bytes: a chunk taken as "fmt " or "data"
// lies wholly inside the image (its body may run past the RIFF size's end), so
// the view never points past the image. Gives false when the image is not RIFF
// WAVE, its "fmt " chunk is shorter than 14 bytes, a chunk that is read does
// not fit in the image, or the end comes before every wanted field is found.
bool ReadRiffWave(const uint8_t* image, uint32_t image_size, uint32_t wanted, WaveView* view);
