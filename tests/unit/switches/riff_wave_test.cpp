// ReadRiffWave on a table of WAVE images: chunk orders, padding, short and
// wrong chunks, RIFF sizes that end early or claim more than the image, and
// every truncation of the real click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "switches/resources/click_sound.h"
#include "common/riff_wave.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes Chunk(const char* tag, uint32_t size, uint8_t fill, uint32_t body_bytes) {
    Bytes out(tag, tag + 4);
    Put32(out, size);
    out.insert(out.end(), body_bytes, fill);
    return out;
}
// A chunk whose size field matches its body, padded to an even length.
Bytes Chunk(const char* tag, uint32_t size, uint8_t fill) {
    Bytes out = Chunk(tag, size, fill, size);
    if (size % 2 != 0) out.push_back(0);
    return out;
}

const Bytes kFmt = Chunk("fmt ", 16, 0xF0);
const Bytes kData = Chunk("data", 8, 0xDA);

// "RIFF", the RIFF size (the chunks' length unless given), "WAVE", the chunks.
Bytes Image(std::initializer_list<Bytes> chunks, int64_t riff_size = -1, const char* riff = "RIFF",
            const char* wave = "WAVE") {
    Bytes body(wave, wave + 4);
    for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes out(riff, riff + 4);
    Put32(out, riff_size >= 0 ? static_cast<uint32_t>(riff_size) : static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

constexpr uint32_t kAll = kWaveFormat | kWaveData | kWaveDataSize;
constexpr uint32_t kRefill = kWaveData | kWaveDataSize;
constexpr int kNone = -1;

struct WaveCase {
    const char* name;
    Bytes image;
    uint32_t wanted;
    bool ok;
    int format_at;  // offset of the format body, kNone for none
    int data_at;    // offset of the data body, kNone for none
    uint32_t data_size;
};

void PrintTo(const WaveCase& row, std::ostream* out) { *out << row.name; }

class ReadRiffWaveTest : public testing::TestWithParam<WaveCase> {};

TEST_P(ReadRiffWaveTest, FindsTheWantedChunks) {
    const WaveCase& c = GetParam();
    // An exact-size copy, so that a read past the image is caught by the sanitizer.
    const Bytes image(c.image.begin(), c.image.end());
    const uint8_t* base = image.data();
    const auto* untouched = reinterpret_cast<const uint8_t*>(&c);  // a value no reading produces
    WaveView view{untouched, untouched, 0xDEADBEEF};

    EXPECT_EQ(ReadRiffWave(base, static_cast<uint32_t>(image.size()), c.wanted, &view), c.ok);
    if (c.wanted & kWaveFormat)
        EXPECT_EQ(view.format, c.format_at == kNone ? nullptr : base + c.format_at);
    else
        EXPECT_EQ(view.format, untouched) << "a field not wanted is left alone";
    if (c.wanted & kWaveData)
        EXPECT_EQ(view.data, c.data_at == kNone ? nullptr : base + c.data_at);
    else
        EXPECT_EQ(view.data, untouched);
    if (c.wanted & kWaveDataSize)
        EXPECT_EQ(view.data_size, c.data_size);
    else
        EXPECT_EQ(view.data_size, 0xDEADBEEFu);
}

// Offsets: the first chunk's body starts at 20, a chunk after a 16-byte one at 44.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Images, ReadRiffWaveTest,
    testing::Values(
        WaveCase{"FmtThenData", Image({kFmt, kData}), kAll, true, 20, 44, 8},
        WaveCase{"DataBeforeFmt", Image({kData, kFmt}), kAll, true, 36, 20, 8},
        WaveCase{"ListChunkFirst", Image({Chunk("LIST", 26, 0x11), kFmt, kData}), kAll, true, 54, 78, 8},
        WaveCase{"OddChunkIsPadded", Image({Chunk("junk", 3, 0x33), kFmt, kData}), kAll, true, 32, 56, 8},
        WaveCase{"ShortFmtFails", Image({Chunk("fmt ", 12, 0xF0), kData}), kAll, false, kNone, kNone, 0},
        WaveCase{"ShortFmtFailsAfterData", Image({kData, Chunk("fmt ", 12, 0xF0)}), kAll, false, kNone, 20, 8},
        WaveCase{"FmtOf14BytesIsEnough", Image({Chunk("fmt ", 14, 0xF0), kData}), kAll, true, 20, 42, 8},
        WaveCase{"RefillPassesOverFmt", Image({Chunk("fmt ", 12, 0xF0), kData}), kRefill, true, kNone, 40, 8},
        WaveCase{"FormatAlone", Image({kFmt}), kWaveFormat, true, 20, kNone, 0},
        WaveCase{"NoData", Image({kFmt}), kAll, false, 20, kNone, 0},
        WaveCase{"NoFmt", Image({kData}), kAll, false, kNone, 20, 8},
        WaveCase{"NotRiff", Image({kFmt, kData}, -1, "RIFX"), kAll, false, kNone, kNone, 0},
        WaveCase{"NotWave", Image({kFmt, kData}, -1, "RIFF", "AVI "), kAll, false, kNone, kNone, 0},
        // An empty "data" chunk found before "fmt " is replaced by the next "data" chunk.
        WaveCase{"EmptyDataIsReplacedByTheNextOne", Image({Chunk("data", 0, 0), kData, kFmt}), kAll, true, 44, 28, 8},
        // The RIFF size ends before the "data" chunk: it is not seen.
        WaveCase{"RiffSizeEndsBeforeData", Image({kFmt, kData}, 28), kAll, false, 20, kNone, 0},
        // The RIFF size ends inside the "data" chunk's header or body: the chunk
        // starts before the end, so it is read, whole, from the image.
        WaveCase{"RiffSizeEndsInDataHeader", Image({kFmt, kData}, 30), kAll, true, 20, 44, 8},
        WaveCase{"RiffSizeEndsInDataBody", Image({kFmt, kData}, 40), kAll, true, 20, 44, 8},
        WaveCase{"RiffSizeEndsInFmtBody", Image({kData, kFmt}, 30), kAll, true, 36, 20, 8},
        // ...but never past the image: a header or body cut by the image's end fails.
        WaveCase{"DataHeaderCutByImage", Image({kFmt, Bytes{'d', 'a', 't', 'a', 8, 0}}, 100), kAll, false, 20, kNone,
                 0},
        // A RIFF size larger than the image: the image's end bounds the walk.
        WaveCase{"RiffSizeBeyondImageWithAllChunks", Image({kFmt, kData}, 100000), kAll, true, 20, 44, 8},
        WaveCase{"RiffSizeBeyondImageDataMissing", Image({kFmt, Chunk("LIST", 4, 0)}, 0xFFFFFFF0u), kAll, false, 20,
                 kNone, 0},
        WaveCase{"DataSizeBeyondImage", Image({kFmt, Chunk("data", 4000, 0xDA, 8)}, 4000 + 44), kAll, false, 20,
                 kNone, 0},
        WaveCase{"ChunkSizeNearFourGigabytes", Image({Chunk("LIST", 0xFFFFFFFFu, 0, 4), kFmt, kData}, 0xFFFFFFFFu),
                 kAll, false, kNone, kNone, 0}),
    [](const testing::TestParamInfo<WaveCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(ReadRiffWave, ReadsTheClickAsTheModulesCarryIt) {
    const Bytes click = ClickWave();
    WaveView view{};
    ASSERT_TRUE(ReadRiffWave(click.data(), static_cast<uint32_t>(click.size()), kAll, &view));
    EXPECT_EQ(view.format, click.data() + 20);
    EXPECT_EQ(view.data, click.data() + 44);
    EXPECT_EQ(view.data_size, 1534u);
}

TEST(ReadRiffWave, EveryTruncationOfTheClickFailsInsideTheImage) {
    const Bytes click = ClickWave();
    for (size_t length = 0; length < click.size(); ++length) {
        const Bytes image(click.begin(), click.begin() + static_cast<std::ptrdiff_t>(length));
        WaveView view{};
        EXPECT_FALSE(ReadRiffWave(image.data(), static_cast<uint32_t>(length), kAll, &view)) << length << " bytes";
    }
}

TEST(ReadRiffWave, NoImageFails) {
    WaveView view{};
    EXPECT_FALSE(ReadRiffWave(nullptr, 100, kAll, &view));
}

}  // namespace
