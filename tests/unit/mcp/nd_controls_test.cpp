// Navigation display controls: handlers, knob and light images, publishing
// into "NDPassData" and reading back what another party wrote there.
#include "mcp_fixture.h"

namespace {

using namespace mcp_test;

constexpr size_t kMapModeSlot = 10, kItemSlot = 20, kRangeSlot = 30;
const std::string kUntouched = "##########";  // marks a slot the module must not publish

class NdControlsTest : public InstalledMcpTest {
protected:
    // Overlay light images RTE, INT, VOR, NDB, APT.
    std::vector<int> OverlayLights() const {
        std::vector<int> images;
        for (size_t i = kRteLight; i <= kAptLight; ++i) images.push_back(gauge_->ImageIndex(i));
        return images;
    }
    // The block's bytes outside the panel's slots: 0-9 and 40-59.
    std::string OtherBytes() const {
        return std::string(reinterpret_cast<char*>(Block()), 10) +
               std::string(reinterpret_cast<char*>(Block()) + 40, 20);
    }
};

TEST_F(NdControlsTest, PicturesAtLoad) {
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 0);
    EXPECT_EQ(OverlayLights(), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 5);
}

TEST_F(NdControlsTest, RangeKnobStepsUpAndStopsAt640) {
    Click(kRangeIncrease);
    EXPECT_EQ(gMcp.nd_settings.range, 640u);
    EXPECT_EQ(BlockSlot(kRangeSlot), Slot("Range=640"));
    WriteBlockSlot(kRangeSlot, kUntouched);
    Click(kRangeIncrease);
    EXPECT_EQ(gMcp.nd_settings.range, 640u);
    EXPECT_EQ(BlockSlot(kRangeSlot), kUntouched) << "nothing published at the end";
}

TEST_F(NdControlsTest, RangeKnobStepsDownAndStopsAt10) {
    const std::pair<uint32_t, int> steps[] = {{160, 4}, {80, 3}, {40, 2}, {20, 1}, {10, 0}};
    gauge_->Update();
    for (auto [range, image] : steps) {
        Click(kRangeDecrease);
        EXPECT_EQ(gMcp.nd_settings.range, range);
        EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), image + 1) << "shows at the next Update";
        gauge_->Update();
        EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), image);
    }
    EXPECT_EQ(BlockSlot(kRangeSlot), Slot("Range=010"));
    WriteBlockSlot(kRangeSlot, kUntouched);
    Click(kRangeDecrease);
    EXPECT_EQ(gMcp.nd_settings.range, 10u);
    EXPECT_EQ(BlockSlot(kRangeSlot), kUntouched);
}

TEST_F(NdControlsTest, OverlayButtonsToggleTheirBits) {
    Click(kRteButton);
    EXPECT_EQ(gMcp.nd_settings.overlay_items, 0x1Fu);
    EXPECT_EQ(BlockSlot(kItemSlot), Slot("Item=0x1F"));
    gauge_->Update();
    EXPECT_EQ(OverlayLights(), (std::vector<int>{0, 0, 0, 0, 0}));
    for (size_t record : {kRteButton, kIntButton, kVorButton, kNdbButton, kAptButton}) Click(record);
    EXPECT_EQ(gMcp.nd_settings.overlay_items, 0x00u);
    EXPECT_EQ(BlockSlot(kItemSlot), Slot("Item=0x00"));
    gauge_->Update();
    EXPECT_EQ(OverlayLights(), (std::vector<int>{1, 1, 1, 1, 1}));
    const std::pair<size_t, uint32_t> buttons[] = {
        {kRteButton, 0x01}, {kIntButton, 0x02}, {kVorButton, 0x04}, {kNdbButton, 0x08}, {kAptButton, 0x10}};
    for (auto [record, bit] : buttons) {
        Click(record);
        EXPECT_EQ(gMcp.nd_settings.overlay_items, bit) << "record " << record;
        gauge_->Update();
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(OverlayLights()[i], (1u << i) == bit ? 0 : 1) << "record " << record << ", light " << i;
        Click(record);
    }
}

TEST_F(NdControlsTest, MapModeLegendsPublishEvenWhenUnchanged) {
    Click(kPlnLegend);
    EXPECT_EQ(BlockSlot(kMapModeSlot), Slot("MapMode=2"));
    WriteBlockSlot(kMapModeSlot, kUntouched);
    Click(kPlnLegend);
    EXPECT_EQ(gMcp.nd_settings.map_mode, 2);
    EXPECT_EQ(BlockSlot(kMapModeSlot), Slot("MapMode=2")) << "published again";
    Click(kMapLegend);
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 1);
    Click(kVorLegend);
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 0);
    EXPECT_EQ(BlockSlot(kMapModeSlot), Slot("MapMode=0"));
}

// A value another party writes becomes the module's value at the end of the
// next Update and shows on the knob at the Update after that.
TEST_F(NdControlsTest, ValueFromAnotherPartyShowsOneUpdateLater) {
    WriteBlockSlot(kRangeSlot, "Range=080");
    gauge_->Update();
    EXPECT_EQ(gMcp.nd_settings.range, 80u);
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 5);
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 3);
}

TEST_F(NdControlsTest, RangeOutsideTheStepsFromAnotherParty) {
    WriteBlockSlot(kRangeSlot, "Range=500");
    gauge_->Update();
    gauge_->Update();
    EXPECT_EQ(gMcp.nd_settings.range, 500u);
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 0);
    Click(kRangeDecrease);
    EXPECT_EQ(BlockSlot(kRangeSlot), Slot("Range=250"));
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 0);

    WriteBlockSlot(kRangeSlot, "Range=15");
    gauge_->Update();
    Click(kRangeDecrease);
    EXPECT_EQ(gMcp.nd_settings.range, 7u);
    EXPECT_EQ(BlockSlot(kRangeSlot), Slot("Range=007"));
    WriteBlockSlot(kRangeSlot, kUntouched);
    Click(kRangeDecrease);
    EXPECT_EQ(gMcp.nd_settings.range, 7u);
    EXPECT_EQ(BlockSlot(kRangeSlot), kUntouched);
}

// The range knob's image for any range the module may hold: a step's own
// image, and image 0 for everything else, also for ranges that share a
// step's lowest set bit or are a step moved past the scale.
TEST(RangeKnobImageRule, StepsShowTheirImageAndOtherRangesImageZero) {
    // clang-format off
    const std::pair<uint32_t, double> cases[] = {
        {10, 0}, {20, 1}, {40, 2}, {80, 3}, {160, 4}, {320, 5}, {640, 6},
        {0, 0}, {1, 0}, {5, 0}, {7, 0}, {30, 0}, {50, 0}, {250, 0}, {500, 0}, {2, 0}, {8, 0}, {64, 0}, {128, 0},
        {10u << 7, 0}, {10u << 8, 0}, {320u | 1u << 20, 0}, {640u + 1024u, 0},
        {0x80000000u, 0}, {0xFFFFFFFFu, 0}, {4294967256u, 0}};  // the last: "Range=-40" read back
    // clang-format on
    for (auto [range, image] : cases) {
        gMcp.nd_settings.range = range;
        EXPECT_EQ(RangeKnobImage(nullptr), image) << "range " << range;
    }
    gMcp = kMcpStateAtLoad;
}

TEST_F(NdControlsTest, OverlayBitsAboveAptStayAndShowNowhere) {
    WriteBlockSlot(kItemSlot, "Item=0x3E");
    gauge_->Update();
    EXPECT_EQ(gMcp.nd_settings.overlay_items, 0x3Eu);
    gauge_->Update();
    EXPECT_EQ(OverlayLights(), (std::vector<int>{1, 0, 0, 0, 0}));
    Click(kRteButton);
    EXPECT_EQ(gMcp.nd_settings.overlay_items, 0x3Fu);
    EXPECT_EQ(BlockSlot(kItemSlot), Slot("Item=0x3F"));
    Click(kAptButton);
    EXPECT_EQ(BlockSlot(kItemSlot), Slot("Item=0x2F")) << "0x20 stays";
}

TEST_F(NdControlsTest, MapModeOutsideTheKnobFromAnotherParty) {
    WriteBlockSlot(kMapModeSlot, "MapMode=7");
    gauge_->Update();
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 7);
    Click(kMapLegend);
    EXPECT_EQ(gMcp.nd_settings.map_mode, 1);
    EXPECT_EQ(BlockSlot(kMapModeSlot), Slot("MapMode=1"));

    // A negative map mode reaches the host as its unsigned 32-bit value.
    WriteBlockSlot(kMapModeSlot, "MapMode=-1");
    gauge_->Update();
    SourceVariable none{};
    EXPECT_EQ(MapModeKnobImage(&none), 4294967295.0);
}

// Texts without a readable number: the decimal slots read 0, the item slot
// keeps the overlay items. Reading stops at the slot's tenth byte.
struct ReadBackCase {
    const char* name;
    size_t offset;
    std::string text;  // as written into the block, up to 10 bytes
    char byte_after;   // the byte after the slot (offset + 10), another party's
    NdSettings expected;
};

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

class ReadBack : public McpTest, public testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBack, TakesWhateverTheSlotSays) {
    const ReadBackCase& c = GetParam();
    gauge_->Install();
    WriteBlockSlot(c.offset, c.text);
    Block()[c.offset + 10] = static_cast<unsigned char>(c.byte_after);
    gauge_->Update();
    EXPECT_EQ(gMcp.nd_settings.map_mode, c.expected.map_mode);
    EXPECT_EQ(gMcp.nd_settings.overlay_items, c.expected.overlay_items);
    EXPECT_EQ(gMcp.nd_settings.range, c.expected.range);
    std::string copy(c.offset == 10   ? gMcp.nd_slots.map_mode.text
                     : c.offset == 20 ? gMcp.nd_slots.item.text
                                      : gMcp.nd_slots.range.text,
                     10);
    EXPECT_EQ(copy, Slot(c.text)) << "copied whole, key included";
    Block()[c.offset + 10] = 0;
    gauge_->Kill();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ReadBack, testing::Values(
    ReadBackCase{"MapModeNoDigit",  10, "MapMode=",   0,   {0, 0x1E, 320}},
    ReadBackCase{"MapModeEmpty",    10, "",           0,   {0, 0x1E, 320}},
    ReadBackCase{"ItemNoHexDigit",  20, "Item=zz",    0,   {0, 0x1E, 320}},
    ReadBackCase{"ItemEmpty",       20, "",           0,   {0, 0x1E, 320}},
    ReadBackCase{"ItemNoPrefix",    20, "Item=7",     0,   {0, 0x07, 320}},
    ReadBackCase{"ItemLowerCase",   20, "Item=0x1a",  0,   {0, 0x1A, 320}},
    ReadBackCase{"RangeNoDigit",    30, "Range=",     0,   {0, 0x1E, 0}},
    ReadBackCase{"RangeForeignText", 30, "Scale=wide", 0,  {0, 0x1E, 0}},
    ReadBackCase{"RangeNegative",   30, "Range=-1",   0,   {0, 0x1E, 4294967295u}},
    ReadBackCase{"RangeNoNul",      30, "Range=0800", '7', {0, 0x1E, 800}},
    ReadBackCase{"ItemNoNul",       20, "Item=0x1F1", '2', {0, 0x1F1, 320}}),
    [](const testing::TestParamInfo<ReadBackCase>& p) { return std::string(p.param.name); });
// clang-format on

// What a handler writes reads back as the handler's value whenever its
// digits fit in the slot; when they do not, the slot holds the leading
// digits that fit, without a NUL, and nothing past its tenth byte changes.
struct WriteCase {
    const char* name;
    size_t offset;
    const char* from_other_party;  // the slot text before the click
    size_t record;                 // the control clicked
    uint32_t handler_value;        // the value the handler sets
    const char* published;         // exactly 10 bytes
    bool fits;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class HandlerWrite : public McpTest, public testing::WithParamInterface<WriteCase> {
protected:
    // The setting kept in the slot at offset, as 32 bits.
    static uint32_t SettingOf(size_t offset) {
        const NdSettings& s = gMcp.nd_settings;
        return offset == 10 ? static_cast<uint32_t>(s.map_mode) : offset == 20 ? s.overlay_items : s.range;
    }
};

TEST_P(HandlerWrite, ReadsBackAsTheHandlersValueWhenItFits) {
    const WriteCase& c = GetParam();
    gauge_->Install();
    WriteBlockSlot(c.offset, c.from_other_party);
    gauge_->Update();
    std::string before(reinterpret_cast<char*>(Block()), 60);
    Click(c.record);
    EXPECT_EQ(SettingOf(c.offset), c.handler_value);
    EXPECT_EQ(BlockSlot(c.offset), std::string(c.published, 10));
    std::string after(reinterpret_cast<char*>(Block()), 60);
    auto outside_slot = [&](const std::string& bytes) {
        return bytes.substr(0, c.offset) + bytes.substr(c.offset + 10);
    };
    EXPECT_EQ(outside_slot(after), outside_slot(before)) << "nothing past the slot changes";
    gauge_->Update();
    uint32_t read = SettingOf(c.offset);
    if (c.fits) {
        EXPECT_EQ(read, c.handler_value);
    } else {
        EXPECT_NE(read, c.handler_value);
    }
    gauge_->Kill();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, HandlerWrite, testing::Values(
    WriteCase{"MapModeFrom7",        10, "MapMode=7",  kPlnLegend,     2,           "MapMode=2\0",  true},
    WriteCase{"RangeFilling",        30, "Range=639",  kRangeIncrease, 1278,        "Range=1278",   true},
    WriteCase{"RangeFrom9999",       30, "Range=9999", kRangeDecrease, 4999,        "Range=4999",   true},
    WriteCase{"RangeFromNegative",   30, "Range=-999", kRangeDecrease, 2147483148u, "Range=2147",   false},
    WriteCase{"RangeFromZero",       30, "Range=0",    kRangeIncrease, 0,           "Range=000\0",  true},
    WriteCase{"ItemFillingThree",    20, "Item=0xFFF", kRteButton,     0xFFE,       "Item=0xFFE",   true},
    WriteCase{"ItemThreeDigits",     20, "Item=0x1FF", kAptButton,     0x1EF,       "Item=0x1EF",   true},
    // The characters at 5 and 6 are never rewritten: the "0x" a handler
    // expects there is whatever the other party left.
    WriteCase{"ItemTooLong",         20, "Item=FFFFF", kRteButton,     0xFFFFE,     "Item=FFFFF",   false},
    WriteCase{"ItemNegative",        20, "Item=-1",    kRteButton,     0xFFFFFFFEu, "Item=-1FFF",   false}),
    [](const testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });
// clang-format on

}  // namespace
