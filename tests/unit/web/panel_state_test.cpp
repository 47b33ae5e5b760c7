// Hit regions, areas and knobs, sound paths, slot texts, frame encoding, and
// what a snapshot remembers of the frames before it.
#include <gtest/gtest.h>

#include "tests/unit/web/png_decode.h"
#include "web/api/api.h"
#include "web/api/request_target.h"
#include "web/session/panel_state.h"
#include "web/session/png_encode.h"

namespace panel::web {
namespace {

// Every point lies in at most one region, and the region it lies in carries
// exactly what info_at says there; points outside all regions are default.
template <typename InfoAt>
void ExpectRegionsMatch(int32_t width, int32_t height, InfoAt info_at) {
    std::vector<HitRegion> regions = CollectHitRegions(width, height, info_at);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const HitRegion* found = nullptr;
            int hits = 0;
            for (const HitRegion& region : regions) {
                if (region.box.Contains(x, y)) {
                    found = &region;
                    ++hits;
                }
            }
            ASSERT_LE(hits, 1) << x << "," << y;
            EXPECT_EQ(found ? found->info : PointerTarget{}, info_at(x, y)) << x << "," << y;
        }
    }
}

TEST(HitRegions, CoverExactlyThePointsWithACursorOrTooltip) {
    // Overlapping boxes decided in list order, as a host hit-tests.
    struct Area {
        Rect box;
        PointerTarget info;
    };
    const Area areas[] = {
        {{2, 2, 10, 6}, {Cursor::kHand, ""}},
        {{8, 0, 6, 12}, {Cursor::kUpArrow, ""}},
        {{0, 9, 20, 3}, {Cursor::kNone, "help"}},
        {{15, 1, 4, 4}, {Cursor::kDownArrow, "both"}},
    };
    auto info_at = [&](int32_t x, int32_t y) {
        for (const Area& area : areas)
            if (area.box.Contains(x, y)) return area.info;
        return PointerTarget{};
    };
    ExpectRegionsMatch(20, 14, info_at);
    // A checkerboard: nothing merges, still exact.
    ExpectRegionsMatch(7, 5, [](int32_t x, int32_t y) {
        return (x + y) % 2 ? PointerTarget{Cursor::kHand, ""} : PointerTarget{};
    });
}

TEST(HitRegions, MergeRowsIntoOneBoxPerArea) {
    auto regions = CollectHitRegions(30, 30, [](int32_t x, int32_t y) {
        return Rect{5, 6, 10, 12}.Contains(x, y) ? PointerTarget{Cursor::kUpArrow, ""} : PointerTarget{};
    });
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].box, (Rect{5, 6, 10, 12}));
}

TEST(Areas, GatherTheirRegionsAndPairTheHalvesOfEachKnob) {
    struct Area {
        Rect box;
        PointerTarget info;
    };
    // In list order: a button over a corner of a knob's decrease half, which
    // therefore answers in several regions; the knob; an up arrow beside a
    // button; two up arrows side by side; a down arrow apart from them.
    const Area areas[] = {
        {{3, 3, 4, 4}, {Cursor::kHand, "", 0, false, "button"}},
        {{10, 0, 10, 10}, {Cursor::kUpArrow, "", 1, true, "knob +"}},
        {{0, 0, 10, 10}, {Cursor::kDownArrow, "", 2, true, "knob -"}},
        {{30, 0, 5, 5}, {Cursor::kUpArrow, "", 3, true, "lone +"}},
        {{35, 0, 5, 5}, {Cursor::kHand, "", 4, false, "beside"}},
        {{0, 20, 5, 5}, {Cursor::kUpArrow, "", 5, false, "twin 1"}},
        {{5, 20, 5, 5}, {Cursor::kUpArrow, "", 6, false, "twin 2"}},
        {{11, 20, 5, 5}, {Cursor::kDownArrow, "", 7, false, "apart"}},
    };
    auto info_at = [&](int32_t x, int32_t y) {
        for (const Area& area : areas)
            if (area.box.Contains(x, y)) return area.info;
        return PointerTarget{};
    };
    std::vector<HitRegion> regions = CollectHitRegions(40, 30, info_at);
    const std::vector<AreaLayout> found = CollectAreas(&regions);
    ASSERT_EQ(found.size(), std::size(areas));
    auto index_of = [&](const char* name) {
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].info.name == name) return static_cast<int>(i);
        ADD_FAILURE() << "no area " << name;
        return -1;
    };
    for (const Area& area : areas) {
        const AreaLayout& layout = found[static_cast<size_t>(index_of(area.info.name.c_str()))];
        EXPECT_EQ(layout.info, area.info);
        EXPECT_EQ(layout.bounds, area.box) << area.info.name;  // the knob's half too, though the button cuts it
    }
    for (const HitRegion& region : regions) EXPECT_EQ(found[region.area].info, region.info);
    const struct {
        const char* area;
        const char* partner;  // null: none
    } pairs[] = {
        {"knob +", "knob -"}, {"knob -", "knob +"}, {"button", nullptr}, {"lone +", nullptr},
        {"twin 1", nullptr},  {"twin 2", nullptr},  {"apart", nullptr},
    };
    for (const auto& row : pairs)
        EXPECT_EQ(found[static_cast<size_t>(index_of(row.area))].partner, row.partner ? index_of(row.partner) : -1)
            << row.area;
}

RgbaImage Blank(int32_t width, int32_t height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return image;
}

TEST(Sounds, EachHasAPathOfItsGaugeAndIdThatFindsItBackDecoded) {
    ViewLayout layout;
    const auto wave = std::make_shared<const std::string>("RIFF");
    layout.gauges = {{"Plain-Name_1.v2", {}, {}, {}, {{3001, wave}, {3002, wave}}},
                     {"Two words/and#more", {}, {}, {}, {{3001, wave}}}};
    const struct {
        const char* gauge;
        uint32_t id;
        const char* path;
    } rows[] = {
        {"Plain-Name_1.v2", 3001, "/sounds/Plain-Name_1.v2/3001.wav"},
        {"Plain-Name_1.v2", 3002, "/sounds/Plain-Name_1.v2/3002.wav"},
        {"Two words/and#more", 3001, "/sounds/Two%20words%2Fand%23more/3001.wav"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SoundPath(row.gauge, row.id), row.path);
        ApiRequest request;  // the path as the server decodes it
        ASSERT_TRUE(ParseTarget(row.path, &request));
        const GaugeSound* found = layout.FindSound(request.path);
        ASSERT_NE(found, nullptr) << row.path;
        EXPECT_EQ(found->id, row.id);
        EXPECT_EQ(found, &layout.gauges[row.gauge[0] == 'T' ? 1 : 0].sounds[row.id - 3001]);
    }
    for (const char* missing : {"/sounds/Plain-Name_1.v2/3003.wav", "/sounds/Plain-Name_1.v2/3001", "/sounds/",
                                "/sounds/Two words/3001.wav", "/Plain-Name_1.v2/3001.wav"})
        EXPECT_EQ(layout.FindSound(missing), nullptr) << missing;
}

TEST(ChangedBox, BoundsEveryDifferingPixel) {
    const RgbaImage before = Blank(8, 6);
    const struct {
        std::vector<std::pair<int32_t, int32_t>> changed;  // pixels given another colour
        Rect box;
    } rows[] = {
        {{}, {0, 0, 0, 0}},
        {{{3, 2}}, {3, 2, 1, 1}},
        {{{0, 0}, {7, 5}}, {0, 0, 8, 6}},
        {{{5, 1}, {2, 4}, {6, 3}}, {2, 1, 5, 4}},
        {{{7, 0}}, {7, 0, 1, 1}},
    };
    for (const auto& row : rows) {
        RgbaImage after = before;
        for (auto [x, y] : row.changed) after.pixels[(static_cast<size_t>(y) * 8 + static_cast<size_t>(x)) * 4 + 3] = 1;
        EXPECT_EQ(ChangedBox(before, after), row.box);
        if (row.box.w == 0) continue;
        // Patching the old frame with the part encoded alone gives the new frame.
        RgbaImage part = DecodePng(EncodePng(after, row.box));
        ASSERT_EQ(part.width, row.box.w);
        ASSERT_EQ(part.height, row.box.h);
        RgbaImage patched = before;
        for (int32_t y = 0; y < part.height; ++y)
            for (int32_t x = 0; x < part.width * 4; ++x)
                patched.pixels[(static_cast<size_t>(row.box.y + y) * 8 + static_cast<size_t>(row.box.x)) * 4 +
                               static_cast<size_t>(x)] = part.pixels[static_cast<size_t>(y * part.width * 4 + x)];
        EXPECT_EQ(patched, after);
    }
    EXPECT_EQ(ChangedBox(before, Blank(4, 6)), (Rect{0, 0, 4, 6}));  // another size: all of it
}

TEST(Snapshot, ChangedSinceJoinsTheChangesItRemembersBackToThatFrame) {
    Snapshot snapshot;
    snapshot.version = 12;
    snapshot.frame_version = 9;
    snapshot.frame_changes = {{5, 3, {0, 0, 4, 4}}, {7, 5, {10, 10, 2, 2}}, {9, 7, {2, 8, 1, 1}}};
    const struct {
        uint64_t since;
        bool known;
        Rect box;
    } rows[] = {
        {9, true, {}},
        {7, true, {2, 8, 1, 1}},
        {5, true, {2, 8, 10, 4}},
        {3, true, {0, 0, 12, 12}},
        // clang-format off
        {2, false, {}},   // before what it remembers
        {6, false, {}},   // no frame of its own
        {0, false, {}},   // no frame at all
        {10, false, {}},  // later than the snapshot
        // clang-format on
    };
    for (const auto& row : rows) {
        Rect box{-1, -1, -1, -1};
        EXPECT_EQ(snapshot.ChangedSince(row.since, &box), row.known) << row.since;
        if (row.known) {
            EXPECT_EQ(box, row.box) << row.since;
        }
    }
}

// The text rules are frame/slot_display's (tests/unit/frame); here, finding
// the slot in a block's bytes.
TEST(SlotText, ShowsTheSlotAtItsOffsetAndNothingPastTheBlock) {
    auto block = [](std::string bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); };
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t offset;
        std::string text;
    } rows[] = {
        {block(std::string("Range=320\0", 10)), 0, "Range=320"},
        {block(std::string("NDMode=1\0\0MapMode=0\0", 20)), 10, "MapMode=0"},
        {block(std::string("NDMode=1\0\0\x01", 11)), 10, "\\x01"},
        // clang-format off
        {block("Item=0x1"), 5, "0x1"},                      // a block shorter than the slot
        {block("abc"), 3, ""},                              // a slot at the block's end
        {block("abc"), 10, ""},                             // a slot past the block's end
        // clang-format on
    };
    for (const auto& row : rows) EXPECT_EQ(SlotText(row.bytes, row.offset), row.text);
}

TEST(Png, DecodesBackToTheSamePixels) {
    RgbaImage image;
    image.width = 5;
    image.height = 3;
    for (int i = 0; i < 15; ++i) {
        image.pixels.push_back(uint8_t(i * 17));
        image.pixels.push_back(uint8_t(255 - i));
        image.pixels.push_back(uint8_t(i * 3));
        image.pixels.push_back(255);
    }
    EXPECT_EQ(DecodePng(EncodePng(image)), image);
    // A part: the rows and columns of the box alone.
    // A part, as PNG and as raw bytes: the rows and columns of the box alone.
    const RgbaImage part = DecodePng(EncodePng(image, Rect{1, 1, 3, 2}));
    ASSERT_EQ(part.width, 3);
    ASSERT_EQ(part.height, 2);
    const std::string raw = CopyRgba(image, Rect{1, 1, 3, 2});
    ASSERT_EQ(raw.size(), part.pixels.size());
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3 * 4; ++x) {
            const uint8_t expected = image.pixels[size_t((y + 1) * 20 + 4 + x)];
            EXPECT_EQ(part.pixels[size_t(y * 12 + x)], expected) << x << "," << y;
            EXPECT_EQ(uint8_t(raw[size_t(y * 12 + x)]), expected) << "raw " << x << "," << y;
        }
    for (const Rect& outside : {Rect{0, 0, 0, 3}, Rect{3, 0, 3, 1}, Rect{-1, 0, 2, 2}, Rect{0, 2, 1, 2}}) {
        EXPECT_EQ(EncodePng(image, outside), "")
            << outside.x << "," << outside.y << " " << outside.w << "x" << outside.h;
        EXPECT_EQ(CopyRgba(image, outside), "")
            << "raw " << outside.x << "," << outside.y << " " << outside.w << "x" << outside.h;
    }

    image.pixels.pop_back();  // size and pixels disagree
    EXPECT_EQ(EncodePng(image), "");
    EXPECT_EQ(CopyRgba(image, Rect{0, 0, 1, 1}), "");
    EXPECT_EQ(EncodeRuns(image, Rect{0, 0, 1, 1}), "");
}

// Palette runs give back every pixel of the part: runs longer than a byte
// holds, runs that go on across rows, and a part that is all one colour;
// a part of more colours than a palette holds has no runs.
TEST(EncodeRuns, GiveBackEveryPixelAndRefuseTooManyColours) {
    RgbaImage image{300, 3, std::vector<uint8_t>(300 * 3 * 4, 0)};
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    for (int32_t x = 0; x < 300; ++x) image.pixels[size_t(300 + x) * 4] = uint8_t(x / 100 * 80);  // middle row: 3 runs
    image.pixels[size_t(2 * 300 + 299) * 4 + 1] = 200;  // one green pixel, last
    const Rect boxes[] = {{0, 0, 300, 3}, {10, 0, 150, 2}, {0, 0, 300, 1}, {299, 2, 1, 1}, {120, 1, 50, 2}};
    for (const Rect& box : boxes) {
        const std::string runs = EncodeRuns(image, box);
        ASSERT_FALSE(runs.empty()) << box.x << "," << box.y << " " << box.w << "x" << box.h;
        RgbaImage part{box.w, box.h, {}};
        const std::string raw = CopyRgba(image, box);
        part.pixels.assign(raw.begin(), raw.end());
        EXPECT_EQ(DecodeRuns(runs, box.w, box.h), part) << box.x << "," << box.y << " " << box.w << "x" << box.h;
    }
    EXPECT_EQ(EncodeRuns(image, Rect{0, 0, 300, 1}).size(), 1u + 4 + 1 + 2) << "one colour, one run of 300 (two bytes)";

    RgbaImage colourful{16, 17, {}};  // every pixel a colour of its own
    for (int i = 0; i < 16 * 17; ++i)
        colourful.pixels.insert(colourful.pixels.end(), {uint8_t(i), uint8_t(i >> 8), 0, 255});
    const std::string most = EncodeRuns(colourful, Rect{0, 0, 15, 17});
    const std::string copied = CopyRgba(colourful, Rect{0, 0, 15, 17});
    EXPECT_EQ(DecodeRuns(most, 15, 17), (RgbaImage{15, 17, std::vector<uint8_t>(copied.begin(), copied.end())}))
        << "255 colours";
    EXPECT_EQ(EncodeRuns(colourful, Rect{0, 0, 16, 16}), "") << "256 colours";
}

TEST(Base64, EncodesWithPadding) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64(std::string("\xff\x00\x10", 3)), "/wAQ");
}

}  // namespace
}  // namespace panel::web
