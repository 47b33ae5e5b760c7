// The switch modules' generated resources: the exact click WAVE and what it
// sounds like, the black background, and knobs whose pointer shows the position.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "switches/resources/click_sound.h"
#include "switches/resources/switch_bitmaps.h"

namespace {

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before its shift of 24,
// so a byte of 0x80 or more does not shift into the sign bit of an int.
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}
// Reads a little-endian 16-bit value, as every field of the RIFF and BMP headers is stored.
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
// Returns the four bytes at `at` as text, for the chunk and format tags of the WAVE header.
std::string Tag(const std::vector<uint8_t>& bytes, size_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

// Pins every header field. The sizes agree with each other: 44 header bytes plus 1534 data bytes
// give 1578; the RIFF size 1570 leaves out its own 8-byte tag and length; 1534 is 767 samples of 2
// bytes; the byte rate is 11025 samples per second times 2 bytes.
TEST(ClickWave, HasTheExactLayoutOfResource3001) {
    const std::vector<uint8_t> wave = ClickWave();
    ASSERT_EQ(wave.size(), 1578u);
    EXPECT_EQ(Tag(wave, 0), "RIFF");
    EXPECT_EQ(Read32(wave, 4), 1570u);
    EXPECT_EQ(Tag(wave, 8), "WAVE");
    EXPECT_EQ(Tag(wave, 12), "fmt ");
    EXPECT_EQ(Read32(wave, 16), 16u);
    EXPECT_EQ(Read16(wave, 20), 1u) << "PCM";
    EXPECT_EQ(Read16(wave, 22), 1u) << "mono";
    EXPECT_EQ(Read32(wave, 24), 11025u);
    EXPECT_EQ(Read32(wave, 28), 22050u);
    EXPECT_EQ(Read16(wave, 32), 2u);
    EXPECT_EQ(Read16(wave, 34), 16u);
    EXPECT_EQ(Tag(wave, 36), "data");
    EXPECT_EQ(Read32(wave, 40), 1534u);
}

// What makes it a click: loud at once, no clipping, decaying to silence
// within its 70 ms, no offset.
TEST(ClickWave, IsAShortDecayingClickWithoutClippingOrSilence) {
    // 767 samples at 11025 per second last about 69.6 ms.
    const std::vector<int16_t> samples = SynthesiseClick();
    ASSERT_EQ(samples.size(), 767u);
    // Root mean square of samples [from, to). `to` must be greater than `from`, or the division is
    // by zero.
    auto rms = [&](size_t from, size_t to) {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
        return sqrt(sum / double(to - from));
    };
    int peak = 0;
    long long total = 0;
    for (int16_t s : samples) {
        peak = std::max(peak, abs(int{s}));
        total += s;
    }
    EXPECT_GT(peak, 16000) << "clearly audible";
    EXPECT_LT(peak, 32000) << "headroom: never at full scale";
    // A sample at the int16 limit would mean the synthesis clipped, so not one may reach 32767 in
    // magnitude.
    EXPECT_LT(std::count_if(samples.begin(), samples.end(), [](int16_t s) { return abs(int{s}) >= 32767; }), 1);
    EXPECT_LT(fabs(double(total) / double(samples.size())), 50.0) << "no offset";

    // 110 samples at 11025 Hz are about 10 ms. The windows are at the start, a third of the way in
    // and the last 107 samples.
    const double attack = rms(0, 110), middle = rms(330, 440), tail = rms(660, 767);  // 10 ms windows
    EXPECT_GT(attack, 4000.0);
    EXPECT_LT(middle, attack / 8) << "decays";
    EXPECT_LT(tail, attack / 60) << "dies away";
    // The second SynthesiseClick call must give equal samples, so the click depends on no random
    // or time-based input.
    EXPECT_EQ(samples.back(), 0) << "ends in silence, not in a step";
    EXPECT_EQ(SynthesiseClick(), samples) << "deterministic";
}

// An 8-bit BMP as EncodeBitmap writes it: pixel (x, y) from the top, as a grey level.
struct Bitmap {
    // Width and height come from offsets 18 and 22 of the BMP header; `bytes` is the whole file.
    int width, height;
    std::vector<uint8_t> bytes;
    // Offset 28 of a BMP file is the bits-per-pixel field of its info header.
    int BitsPerPixel() const { return Read16(bytes, 28); }
    // Pixel rows are stored bottom-up, so row y from the top is row height-1-y in the file. The
    // pixel byte is a palette index. The palette starts at 54 (a 14-byte file header plus a
    // 40-byte info header) with 4-byte entries in blue, green, red order, so +2 is red.
    uint8_t Red(int x, int y) const {
        const uint32_t pixels = Read32(bytes, 10);
        // Each 8-bit row is padded to a multiple of 4 bytes: width 45 gives 48, while 44 and 100
        // need no padding.
        const int stride = (width + 3) & ~3;
        const uint8_t index = bytes[pixels + size_t((height - 1 - y) * stride + x)];
        return bytes[54 + 4 * index + 2];
    }
    // Same lookup as Red, but all three colour bytes of the palette entry must be zero.
    bool Black(int x, int y) const {
        const uint32_t pixels = Read32(bytes, 10);
        const int stride = (width + 3) & ~3;
        const uint8_t index = bytes[pixels + size_t((height - 1 - y) * stride + x)];
        return bytes[54 + 4 * index] == 0 && bytes[54 + 4 * index + 1] == 0 && bytes[54 + 4 * index + 2] == 0;
    }
};

// Finds the BITMAP with this id. If none is found, it records a failure and returns a 0 x 0 bitmap
// with no bytes; callers check the size with ASSERT before reading pixels.
Bitmap BitmapOf(const ResourceSet& set, uint32_t id) {
    for (const GeneratedResource& resource : set.resources)
        if (resource.id == id && resource.type == "BITMAP")
            return Bitmap{int(Read32(resource.bytes, 18)), int(Read32(resource.bytes, 22)), resource.bytes};
    ADD_FAILURE() << "no bitmap " << id;
    return Bitmap{0, 0, {}};
}

// Pins the ids, types and order of the generated set. Knob ids step by 3 per position, so three
// positions give 2000, 2003 and 2006.
TEST(SwitchResources, ThreePositionSwitchHasBackgroundThreeKnobsAndTheClick) {
    ResourceSet set;
    AddSelectorSwitchResources(set, 3);
    std::vector<std::pair<uint32_t, std::string>> ids;
    for (const GeneratedResource& resource : set.resources) ids.emplace_back(resource.id, resource.type);
    EXPECT_EQ(ids, (std::vector<std::pair<uint32_t, std::string>>{
                       {1000, "BITMAP"}, {2000, "BITMAP"}, {2003, "BITMAP"}, {2006, "BITMAP"}, {3001, "WAVE"}}));
    // The WAVE resource is the last entry, and its bytes must be exactly those ClickWave returns.
    EXPECT_EQ(set.resources.back().bytes, ClickWave());

    ResourceSet two;
    AddSelectorSwitchResources(two, 2);
    // With two positions there is one knob fewer, and the second knob still takes id 2003.
    ASSERT_EQ(two.resources.size(), 4u) << "no right-hand knob";
    EXPECT_EQ(two.resources[2].id, 2003u);
}

TEST(SwitchResources, BackgroundIs100By90AllBlack) {
    ResourceSet set;
    AddSelectorSwitchResources(set, 2);
    Bitmap background = BitmapOf(set, 1000);
    ASSERT_EQ(background.width, 100);
    ASSERT_EQ(background.height, 90);
    EXPECT_EQ(background.BitsPerPixel(), 8);
    // Checks every one of the 9000 pixels, stopping at the first that is not black.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_TRUE(background.Black(x, y)) << x << "," << y;
}

// The index line is the brightest part of the knob: its centre, seen from the
// knob's centre, points the way of the position.
TEST(SwitchResources, KnobPointerShowsThePosition) {
    // Knob position p is resource 2000 + 3p. Its pointer is expected at -45, 0 and +45 degrees
    // from straight up, with 6 degrees of slack.
    ResourceSet set;
    AddSelectorSwitchResources(set, 3);
    const double expected_degrees[] = {-45.0, 0.0, 45.0};
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE("knob " + std::to_string(2000 + 3 * position));
        Bitmap knob = BitmapOf(set, 2000 + 3 * position);
        ASSERT_EQ(knob.width, 44);
        ASSERT_EQ(knob.height, 44);
        EXPECT_EQ(knob.BitsPerPixel(), 8);
        // Corners 0 to 3 give x0 of 0, 40, 0, 40 and y0 of 0, 0, 40, 40: the four 4 x 4 corner
        // blocks of the 44 x 44 image, outside the round knob.
        for (int corner = 0; corner < 4; ++corner) {
            const int x0 = corner % 2 ? 40 : 0, y0 = corner / 2 ? 40 : 0;
            for (int y = y0; y < y0 + 4; ++y)
                for (int x = x0; x < x0 + 4; ++x) EXPECT_TRUE(knob.Black(x, y)) << "corner pixel " << x << "," << y;
        }
        // (22, 22) is the centre and (22, 40) is near the bottom edge; both must be drawn, not
        // background.
        EXPECT_FALSE(knob.Black(22, 22)) << "the knob is drawn";
        EXPECT_FALSE(knob.Black(22, 40)) << "out to its edge";

        // Centroid of the pixels whose red is above 200, as offsets from the centre at 22. 0.5 is
        // added to reach each pixel's middle.
        double sum_x = 0, sum_y = 0;
        int bright = 0;
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 44; ++x)
                if (knob.Red(x, y) > 200) {
                    sum_x += x + 0.5 - 22.0;
                    sum_y += y + 0.5 - 22.0;
                    ++bright;
                }
        ASSERT_GT(bright, 8);
        // atan2(x, -y) measures from straight up, clockwise, because image y grows downwards. A
        // centroid at (0, -10) gives 0 degrees; one at (7, -7) gives 45.
        const double degrees = atan2(sum_x / bright, -sum_y / bright) * 180.0 / M_PI;
        EXPECT_NEAR(degrees, expected_degrees[position], 6.0);
        // A centroid farther than 8 pixels from the centre shows that the bright pixels lie out
        // along the pointer, not in a central highlight.
        EXPECT_GT(hypot(sum_x / bright, sum_y / bright), 8.0) << "towards the rim, not the centre";
    }
}

}  // namespace
