// The Linux sound backend itself, on OpenAL Soft's null output: a buffer made
// from a format record that ends after its basic 14 bytes (a "fmt " chunk may
// be that short) is read no further than those bytes, the host's play hook
// hears each sound started with the samples written into its buffer, and the
// output sleeps once quiet and wakes for the next sound.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_hook.h"
#include "tests/integration/switches/output_clock.h"

namespace {

// PCM, mono, 11025 Hz, 22050 bytes/s, block align 2.
const unsigned char kMono16[kWaveFormatBasicBytes] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0};

SoundBuffer MakeBuffer(SoundDevice device, const void* format, uint32_t bytes) {
    SoundBufferDescription description{};
    description.size = sizeof description;
    description.flags = 0x100E2;
    description.buffer_bytes = bytes;
    description.format = format;
    SoundBuffer buffer = nullptr;
    EXPECT_EQ(PlatformDirectSoundCreateSoundBuffer(device, &description, &buffer, nullptr), kSoundOk);
    return buffer;
}

TEST(OpenAlBackend, ShortFormatRecordIsReadOnlyToItsEnd) {
    SoundDevice device = nullptr;
    ASSERT_EQ(PlatformDirectSoundCreate(nullptr, &device, nullptr), kSoundOk);

    // Exactly 14 bytes on the heap, so that reading the bits per sample after
    // them would be caught.
    auto record = std::make_unique<unsigned char[]>(kWaveFormatBasicBytes);
    memcpy(record.get(), kMono16, kWaveFormatBasicBytes);
    SoundBuffer buffer = MakeBuffer(device, record.get(), 64);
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

TEST(OpenAlBackend, PlayHookHearsEachStartWithTheBufferSamples) {
    SoundDevice device = nullptr;
    ASSERT_EQ(PlatformDirectSoundCreate(nullptr, &device, nullptr), kSoundOk);
    SoundBuffer buffer = MakeBuffer(device, kMono16, 8);
    ASSERT_NE(buffer, nullptr);
    void* region1 = nullptr;
    uint32_t bytes1 = 0;
    ASSERT_EQ(PlatformSoundBufferLock(buffer, 0, 8, &region1, &bytes1, nullptr, nullptr, 0), kSoundOk);
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
    memcpy(region1, samples.data(), samples.size());
    ASSERT_EQ(PlatformSoundBufferUnlock(buffer, region1, bytes1, nullptr, 0), kSoundOk);

    std::vector<std::vector<uint8_t>> heard;
    PlatformSetSoundPlayHook(
        [](void* context, const void* played, uint32_t bytes) {
            const auto* begin = static_cast<const uint8_t*>(played);
            static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(begin, begin + bytes);
        },
        &heard);
    EXPECT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 0), kSoundOk);
    EXPECT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 0), kSoundOk);
    EXPECT_EQ(heard, (std::vector<std::vector<uint8_t>>{samples, samples}));
    PlatformSoundBufferRelease(buffer);
    EXPECT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 0), kSoundErrInvalidParam);
    PlatformSetSoundPlayHook(nullptr, nullptr);
    EXPECT_EQ(heard.size(), 2u) << "a released buffer plays nothing";
}

using output_clock::kMs;

// Waits until the output's clock has stood for a second (the output sleeps:
// a mixer merely kept waiting by a busy machine does not stand that long);
// its reading then, or -1 when it never stands in a wait's time.
int64_t AwaitSleep() {
    using namespace output_clock;
    int64_t last = NowNs();
    for (int waited = 0, standing = 0; waited < kGiveUpMs; waited += kLookMs) {
        SleepMs(kLookMs);
        const int64_t now = NowNs();
        standing = now == last ? standing + kLookMs : 0;
        if (standing >= 1000) return now;
        last = now;
    }
    return -1;
}

// A second of quiet after a sound's end and the output sleeps (its clock
// stands); the next sound wakes it; a looping sound keeps it awake until the
// loop is stopped.
TEST(OpenAlBackend, OutputSleepsOnceQuietAndWakesForTheNextSound) {
    SoundDevice device = nullptr;
    ASSERT_EQ(PlatformDirectSoundCreate(nullptr, &device, nullptr), kSoundOk);
    SoundBuffer buffer = MakeBuffer(device, kMono16, 2206);  // 1103 frames at 11025 Hz: 100 ms
    ASSERT_NE(buffer, nullptr);

    const int64_t played_at = output_clock::NowNs();
    ASSERT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 0), kSoundOk);
    const int64_t slept_at = AwaitSleep();
    ASSERT_GE(slept_at, 0) << "the output never slept";
    EXPECT_GE(slept_at - played_at, 1100 * kMs) << "not before the sound and a second of quiet after it";

    ASSERT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 0), kSoundOk);
    EXPECT_TRUE(output_clock::AwaitNs(slept_at + 200 * kMs)) << "the next sound wakes it";
    ASSERT_GE(AwaitSleep(), 0) << "and it sleeps again";

    const int64_t looped_at = output_clock::NowNs();
    ASSERT_EQ(PlatformSoundBufferPlay(buffer, 0, 0, 1), kSoundOk);  // looping
    EXPECT_TRUE(output_clock::AwaitNs(looped_at + 2500 * kMs)) << "a loop keeps it awake";
    ASSERT_EQ(PlatformSoundBufferSetCurrentPosition(buffer, 0), kSoundOk);  // stops the loop
    EXPECT_GE(AwaitSleep(), 0) << "until it is stopped";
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
