// The Linux sound backend itself, on OpenAL Soft's null output: a buffer made
// from a format record that ends after its basic 14 bytes (a "fmt " chunk may
// be that short) is read no further than those bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>

#include "platform/sound.h"

namespace {

TEST(OpenAlBackend, ShortFormatRecordIsReadOnlyToItsEnd) {
    SoundDevice device = nullptr;
    ASSERT_EQ(PlatformDirectSoundCreate(nullptr, &device, nullptr), kSoundOk);

    // PCM, mono, 11025 Hz, 22050 bytes/s, block align 2: exactly 14 bytes on
    // the heap, so that reading the bits per sample after them would be caught.
    const unsigned char basic[kWaveFormatBasicBytes] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0};
    auto record = std::make_unique<unsigned char[]>(kWaveFormatBasicBytes);
    memcpy(record.get(), basic, kWaveFormatBasicBytes);

    SoundBufferDescription description{};
    description.size = sizeof description;
    description.flags = 0x100E2;
    description.buffer_bytes = 64;
    description.format = record.get();
    SoundBuffer buffer = nullptr;
    ASSERT_EQ(PlatformDirectSoundCreateSoundBuffer(device, &description, &buffer, nullptr), kSoundOk);
    ASSERT_NE(buffer, nullptr);

    // 16-bit mono follows from the block align: the buffer takes its samples and plays.
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(PlatformSoundBufferLock(buffer, 0, 64, &region1, &bytes1, &region2, &bytes2, 0), kSoundOk);
    EXPECT_EQ(bytes1 + bytes2, 64u);
    memset(region1, 0, bytes1);
    PlatformSoundBufferUnlock(buffer, region1, bytes1, region2, bytes2);
    PlatformSoundBufferSetCurrentPosition(buffer, 0);
    EXPECT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 0), kSoundOk);
    PlatformSoundBufferRelease(buffer);
}

TEST(OpenAlBackend, FormatThatIsNotPcmIsRefused) {
    SoundDevice device = nullptr;
    ASSERT_EQ(PlatformDirectSoundCreate(nullptr, &device, nullptr), kSoundOk);
    const unsigned char adpcm[16] = {2, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 4, 0};
    SoundBufferDescription description{};
    description.size = sizeof description;
    description.flags = 0x100E2;
    description.buffer_bytes = 64;
    description.format = adpcm;
    SoundBuffer buffer = nullptr;
    EXPECT_EQ(PlatformDirectSoundCreateSoundBuffer(device, &description, &buffer, nullptr), kSoundErrBadFormat);
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace
