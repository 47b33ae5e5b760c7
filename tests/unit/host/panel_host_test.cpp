// The panel host with gauges linked into the test: drawing (order,
// transparency, lighting, failures, icon indexes, readouts), change-driven
// repainting, scale, the mouse and events. After every cycle the picture the
// host drew must equal a full repaint.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/panel/panel_host.h"
#include "host/panel/scenario.h"
#include "host/picture/png_io.h"
#include "tests/unit/host/synthetic_gauge.h"

namespace panel {
namespace {

using namespace synthetic;
using G = Gauge<0>;
using G2 = Gauge<1>;
using G3 = Gauge<2>;

constexpr int32_t kAtX = 10, kAtY = 20;  // where the gauge stands on the panel
constexpr uint32_t kPanelColour = 0x222428;

class PanelHostTest : public testing::Test {
protected:
    void SetUp() override {
        G::Reset();
        G2::Reset();
        G3::Reset();
        host_.SetLog([this](const std::string& message) { log_.push_back(message); });
        host_.SetEventObserver([this](const HostedGauge* from, uint32_t id, uint32_t value) {
            events_.push_back((from != nullptr ? from->name : std::string("outside")) + " " + std::to_string(id) + " " +
                              std::to_string(value));
        });
        ASSERT_TRUE(host_.AddLinkedGauge("Synthetic", kAtX, kAtY, &G::linkage, &G::import_table, resources_.table()));
        ASSERT_TRUE(host_.Install(0));
    }

    // One cycle, then the picture must be what a full repaint gives.
    void Cycle() {
        host_.Cycle();
        Framebuffer full;
        host_.RenderFull(&full);
        ASSERT_EQ(full.pixels, host_.picture().framebuffer().pixels)
            << "change-driven picture differs from a full repaint";
    }
    // The picture's pixel at a gauge point (scale 1).
    uint32_t At(int x, int y) const { return host_.picture().framebuffer().At(kAtX + x, kAtY + y); }
    void Set(uint32_t id, double value) { host_.model().Set(id, value); }

    Resources resources_;
    PanelHost host_;
    std::vector<std::string> log_;
    std::vector<std::string> events_;
};

TEST_F(PanelHostTest, PanelTakesTheSizeOfItsGauges) {
    EXPECT_EQ(host_.picture().width(), kAtX + 60);
    EXPECT_EQ(host_.picture().height(), kAtY + 40);
    EXPECT_EQ(host_.picture().framebuffer().At(0, 0), kPanelColour);
}

TEST_F(PanelHostTest, DrawsTheRootThenEachChildOverItWithTransparency) {
    Cycle();
    EXPECT_EQ(At(52, 2), kPanelColour) << "the root's black corner is transparent";
    EXPECT_EQ(At(2, 2), Pack(kGrey));
    EXPECT_EQ(At(6, 6), Pack(kRed)) << "image 0 of the light";
    EXPECT_EQ(At(5, 5), Pack(kGrey)) << "the light's black pixel shows the root";
    EXPECT_EQ(At(0, 30), Pack(kWhite));
    EXPECT_EQ(At(45, 30), Pack(kBlue));
    EXPECT_EQ(At(25, 5), 0u) << "the readout's box is erased to its background colour";
}

struct IndexCase {
    double value;
    uint32_t colour;  // at the light's place
};

void PrintTo(const IndexCase& index, std::ostream* out) { *out << "value " << index.value; }

class IconIndexTest : public PanelHostTest, public testing::WithParamInterface<IndexCase> {};

std::string IndexCaseName(const testing::TestParamInfo<IndexCase>& info) {
    static const char* const kNames[] = {"Zero",     "Fraction", "One",        "PastTheLast",
                                         "Negative", "Huge",     "NotANumber", "Infinite"};
    return kNames[info.index];
}

TEST_P(IconIndexTest, PicksTheImageOrDrawsNothing) {
    Set(kLightVariable, 1);
    Cycle();
    Set(kLightVariable, GetParam().value);
    Cycle();
    EXPECT_EQ(At(6, 6), GetParam().colour);
    EXPECT_EQ(At(45, 30), Pack(kBlue)) << "the rest is drawn as ever";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, IconIndexTest,
                         testing::Values(IndexCase{0, Pack(kRed)}, IndexCase{0.9, Pack(kRed)}, IndexCase{1, Pack(kGreen)},
                                         IndexCase{2, Pack(kGrey)}, IndexCase{-1, Pack(kGrey)},
                                         IndexCase{1e12, Pack(kGrey)}, IndexCase{NAN, Pack(kGrey)},
                                         IndexCase{INFINITY, Pack(kGrey)}),
                         IndexCaseName);
// clang-format on

// Each Update sets an icon's image index from its callback's result, and
// marks the gauge's looks changed when that differs from the index it had
// before, whoever set that (a handler, the module's own code, the callback
// itself); the reading follows every new result, bit for bit.
TEST_F(PanelHostTest, IconIndexFollowsTheResultWhateverElseSetIt) {
    struct Restore {
        ~Restore() { G::light.callback = G::IconIndex; }
    } restore;
    static bool callback_sets_index = false;
    G::light.callback = [](const SourceVariable* source) {
        if (callback_sets_index) G::light.image_index = 7;
        return source->value;
    };
    constexpr int32_t kNobody = -2;
    struct Step {
        double value;
        int32_t index_before;  // set before the Update, or kNobody
        bool callback_sets_index;
        int32_t index;
        bool changed;
    };
    // clang-format off
    const Step steps[] = {
        {0,        kNobody, false,  0, false},
        {0,        1,       false,  0, true},   // the same result, the index changed by another
        {0,        kNobody, true,   0, false},  // the same result, the index changed by the callback
        {0.5,      kNobody, false,  0, false},  // a new result, the same index
        {NAN,      kNobody, false, -1, true},
        {NAN,      kNobody, false, -1, false},
        {NAN,      1,       false, -1, true},
        {NAN,      kNobody, true,  -1, false},
        {-0.0,     kNobody, false,  0, true},
        {1,        kNobody, true,   1, true},
        {1,        -1,      false,  1, true},
    };
    // clang-format on
    Cycle();
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "value " << step.value << ", index before " << step.index_before
                                        << (step.callback_sets_index ? ", set by the callback" : ""));
        Set(kLightVariable, step.value);
        if (step.index_before != kNobody) G::light.image_index = step.index_before;
        callback_sets_index = step.callback_sets_index;
        G::header.routines.update();
        callback_sets_index = false;
        EXPECT_EQ(G::light.image_index, step.index);
        EXPECT_EQ(host_.gauge(0).drawn.looks_changed, step.changed);
        const ElementReading& reading = host_.gauge(0).readings[0];
        EXPECT_TRUE(reading.written);
        EXPECT_EQ(std::bit_cast<uint64_t>(reading.result), std::bit_cast<uint64_t>(step.value));
        Cycle();  // draws, and so takes the mark
    }
}

TEST_F(PanelHostTest, LightingDimsWhatIsNotBright) {
    Cycle();
    host_.SetLighting(0.5);
    Cycle();
    EXPECT_EQ(At(2, 2), 0x282828u) << "the grey face at half brightness";
    EXPECT_EQ(At(6, 6), 0x640000u) << "the light (not Bright) too";
    EXPECT_EQ(At(45, 30), 0x000064u);
    EXPECT_EQ(At(0, 30), Pack(kWhite)) << "the Bright legend stays";
    EXPECT_EQ(host_.picture().framebuffer().At(0, 0), 0x111214u) << "the panel's own colour";
    host_.SetLighting(0);
    Cycle();
    EXPECT_EQ(At(2, 2), 0u);
    EXPECT_EQ(At(0, 30), Pack(kWhite));
    host_.SetLighting(1);
    Cycle();
    EXPECT_EQ(At(2, 2), Pack(kGrey));
}

TEST(PanelLabelTest, LabelIsPrintedOnThePanelDimmedWithItAndCoveredByGauges) {
    G::Reset();
    Resources resources;
    PanelHost host;
    PanelLayout layout;
    layout.labels.push_back({0, 0, "I"});                // glyph row 0 is .###.
    layout.labels.push_back({kAtX + 2, kAtY + 2, "I"});  // under the gauge's opaque face
    host.Load(layout);
    ASSERT_TRUE(host.AddLinkedGauge("Synthetic", kAtX, kAtY, &G::linkage, &G::import_table, resources.table()));
    ASSERT_TRUE(host.Install(0));
    host.Cycle();
    const Framebuffer& picture = host.picture().framebuffer();
    EXPECT_EQ(picture.At(0, 0), kPanelColour);
    EXPECT_EQ(picture.At(1, 0), 0xC8CACCu);
    EXPECT_EQ(picture.At(3, 0), 0xC8CACCu);
    EXPECT_EQ(picture.At(4, 0), kPanelColour);
    EXPECT_EQ(picture.At(2, 6), 0xC8CACCu);  // the bottom bar
    EXPECT_EQ(picture.At(kAtX + 3, kAtY + 2), 0x505050u) << "the gauge's face covers the label";

    host.SetLighting(0.5);
    host.Cycle();
    EXPECT_EQ(host.picture().framebuffer().At(1, 0), 0x646566u) << "dimmed like the panel";
    Framebuffer full;
    host.RenderFull(&full);
    EXPECT_EQ(full.pixels, host.picture().framebuffer().pixels);

    host.SetLighting(1);
    ASSERT_TRUE(host.RenderFull(&full, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 12; ++x) EXPECT_EQ(full.At(x, y), 0xC8CACCu) << x << "," << y;
    EXPECT_EQ(full.At(2, 0), kPanelColour);
    EXPECT_EQ(full.At(12, 0), kPanelColour);
}

// The panel's edge cuts what a gauge shows; when a later panel file makes
// the panel larger, what the old edge cut off shows at the next Draw.
TEST(PanelSizeTest, GrowingThePanelShowsWhatItsEdgeCutOff) {
    G::Reset();
    Resources resources;
    PanelHost host;
    PanelLayout layout;
    layout.width = kAtX + 30;  // through the middle of the gauge
    layout.height = kAtY + 40;
    host.Load(layout);
    ASSERT_TRUE(host.AddLinkedGauge("Synthetic", kAtX, kAtY, &G::linkage, &G::import_table, resources.table()));
    ASSERT_TRUE(host.Install(0));
    host.Cycle();
    layout.width = kAtX + 60;
    host.Load(layout);
    host.Cycle();
    EXPECT_EQ(host.picture().framebuffer().At(kAtX + 45, kAtY + 30), Pack(kBlue)) << "the icon the old edge cut off";
    Framebuffer full;
    host.RenderFull(&full);
    EXPECT_EQ(full.pixels, host.picture().framebuffer().pixels);
}

TEST_F(PanelHostTest, ScenarioRunPrintsEventsAndLeavesTheHostsObserverInPlace) {
    std::vector<Command> commands;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScenario("event 0x10157\n", {"Synthetic"}, &commands, &errors));
    char printed[256] = {};
    FILE* out = fmemopen(printed, sizeof printed - 1, "w");
    ASSERT_EQ(ScenarioRunner(host_, out, "").Run(commands), 0);
    fclose(out);
    EXPECT_STREQ(printed, "{\"type\":\"event\",\"gauge\":null,\"id\":\"0x10157\",\"value\":0}\n");
    host_.ReceiveEvent(kEventHeadingDecrease, 0);  // after the run
    EXPECT_EQ(events_, (std::vector<std::string>{"outside " + std::to_string(kEventHeadingIncrease) + " 0",
                                                 "outside " + std::to_string(kEventHeadingDecrease) + " 0"}));
}

TEST_F(PanelHostTest, OutlinedPngMarksMouseAreasAndReadoutBoxesAndLeavesThePictureAlone) {
    ASSERT_TRUE(host_.picture().SetScale(2));
    Cycle();
    std::vector<Command> commands;
    std::vector<std::string> errors;
    ASSERT_TRUE(
        ParseScenario("outline on\npng outlined.png\noutline off\npng plain.png\n", {"Synthetic"}, &commands, &errors));
    const std::string dir = testing::TempDir();
    FILE* out = fopen("/dev/null", "w");
    ASSERT_EQ(ScenarioRunner(host_, out, dir).Run(commands), 0);
    fclose(out);
    Framebuffer outlined, plain;
    std::string error;
    ASSERT_TRUE(ReadPng(dir + "/outlined.png", &outlined, &error)) << error;
    ASSERT_TRUE(ReadPng(dir + "/plain.png", &plain, &error)) << error;
    EXPECT_EQ(plain.pixels, host_.picture().framebuffer().pixels);
    // The picture pixel at (dx, dy) within the scale-2 block of gauge point (x, y).
    auto at = [](const Framebuffer& picture, int x, int y, int dx = 0, int dy = 0) {
        return picture.At(2 * (kAtX + x) + dx, 2 * (kAtY + y) + dy);
    };
    constexpr uint32_t kCyan = 0x00FFFF, kMagenta = 0xFF00FF;
    EXPECT_EQ(at(outlined, 0, 0, 1, 1), kCyan) << "a Child's edge, one panel pixel wide";
    EXPECT_EQ(at(outlined, 19, 10, 1, 0), kCyan) << "its right edge";
    EXPECT_EQ(at(outlined, 1, 1), at(plain, 1, 1)) << "inside the edge";
    EXPECT_EQ(at(outlined, 40, 25), kCyan);
    EXPECT_EQ(at(outlined, 49, 34, 1, 1), kCyan);
    EXPECT_EQ(at(outlined, 45, 30), at(plain, 45, 30));
    EXPECT_EQ(at(outlined, 25, 5), kMagenta) << "the readout's box over the Parent's";
    EXPECT_EQ(at(outlined, 54, 20, 1, 1), kMagenta);
    EXPECT_EQ(at(outlined, 40, 12), at(plain, 40, 12));
}

TEST_F(PanelHostTest, ElectricalFailureHidesTheElementsThatFailWithIt) {
    Set(kTextVariable, 888);
    Cycle();
    host_.SetElectricalFailure(true);
    Cycle();
    EXPECT_EQ(At(6, 6), Pack(kGrey)) << "the light is gone";
    for (int y = 5; y < 21; ++y)
        for (int x = 25; x < 55; ++x) ASSERT_NE(At(x, y), Pack(kWhite)) << "the readout is gone at " << x << "," << y;
    EXPECT_EQ(At(0, 30), Pack(kWhite)) << "no failure record: stays";
    EXPECT_EQ(At(45, 30), Pack(kBlue));
    host_.SetElectricalFailure(false);
    Cycle();
    EXPECT_EQ(At(6, 6), Pack(kRed));
}

TEST_F(PanelHostTest, ReadoutWithoutEraseDrawsItsTextOverWhatLiesBeneath) {
    host_.Kill(0);
    G::readout.header.image_flags = kImageBright;  // no Erase
    host_.Install(0);
    Set(kTextVariable, 888);
    Cycle();
    G::readout.header.image_flags = kImageErase | kImageBright;
    EXPECT_EQ(At(25, 5), Pack(kGrey)) << "the face shows through the box";
    bool text = false;
    for (int y = 5; y < 21; ++y)
        for (int x = 25; x < 55; ++x) text = text || At(x, y) == Pack(kWhite);
    EXPECT_TRUE(text);
}

TEST_F(PanelHostTest, ReadoutBufferHoldsSixteenCharactersAndItsNul) {
    EXPECT_GE(G::readout.text_capacity, 17u);
    Set(kTextVariable, -1);  // the callback writes kLongText
    Cycle();
    EXPECT_EQ(host_.gauge(0).readings[2].text, kLongText);
    EXPECT_TRUE(host_.gauge(0).readings[2].written);
}

struct TextChange {
    double before, after;  // the readout's variable
    const char* text;      // what it shows after
};

void PrintTo(const TextChange& change, std::ostream* out) { *out << change.before << " to " << change.after; }

class ReadoutTextTest : public PanelHostTest, public testing::WithParamInterface<TextChange> {};

TEST_P(ReadoutTextTest, NewTextIsRecordedAndDrawn) {
    Set(kTextVariable, GetParam().before);
    Cycle();
    Set(kTextVariable, GetParam().after);
    Cycle();
    EXPECT_EQ(host_.gauge(0).readings[2].text, GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Changes, ReadoutTextTest,
                         testing::Values(TextChange{-1, 888, "888"},        // a shorter text, the start of the longer
                                         TextChange{888, -1, "88888888"},   // a longer one that starts with the shorter
                                         TextChange{5, 6, "006"},           // the same length
                                         TextChange{7, 7, "007"}));         // no change
// clang-format on

// What a readout's callback writes, byte for byte, and whether the Update
// marks the gauge's looks changed: only a new text does, wherever its end
// lies in the buffer (within the first bytes, past them, or nowhere), and
// whatever the bytes after its end do.
TEST_F(PanelHostTest, ReadoutMarksItsLooksChangedOnlyForANewText) {
    struct Restore {
        ~Restore() { G::readout.callback = G::Readout; }
    } restore;
    static char written[17];
    ASSERT_EQ(G::readout.text_capacity, sizeof written);
    G::readout.callback = [](double, StringElement* element) {
        memcpy(element->text, written, sizeof written);
        return 0.0;
    };
    struct Step {
        char bytes[sizeof written + 1];  // all written; the literal's own NUL is not
        const char* text;
        bool changed;
    };
    // clang-format off
    const Step steps[] = {
        {"007\0xxxxxxxxxxxxx", "007",               true},
        {"007\0yyyyyyyyyyyyy", "007",               false},  // other bytes after the end
        {"007\0yyyyyyyyyyyyy", "007",               false},
        {"0071234\0zzzzzzzzz", "0071234",           true},   // the end the eighth byte
        {"0071234\0wwwwwwwww", "0071234",           false},
        {"00712345\0qqqqqqqq", "00712345",          true},   // the end past the first eight
        {"00712345\0rrrrrrrr", "00712345",          false},
        {"00712346\0rrrrrrrr", "00712346",          true},
        {"00712346abcdefghi", "00712346abcdefghi", true},   // no end within the buffer
        {"00712346abcdefghi", "00712346abcdefghi", false},
        {"00712346abcdefghj", "00712346abcdefghj", true},
        {"007\0xxxxxxxxxxxxx", "007",               true},
    };
    // clang-format on
    Cycle();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        memcpy(written, step.bytes, sizeof written);
        G::header.routines.update();
        EXPECT_EQ(host_.gauge(0).drawn.looks_changed, step.changed);
        EXPECT_EQ(host_.gauge(0).readings[2].text, step.text);
        Cycle();  // draws, and so takes the mark
        ASSERT_FALSE(host_.gauge(0).drawn.looks_changed);
    }
}

TEST_F(PanelHostTest, ReadoutIsCutAtTheEdgesOfItsBox) {
    Set(kTextVariable, 1);
    Cycle();
    const std::vector<uint32_t> short_text = host_.picture().framebuffer().pixels;
    Set(kTextVariable, -1);
    Cycle();
    const Rect box{kAtX + 25, kAtY + 5, 30, 16};
    std::set<int> columns;
    for (int32_t y = 0; y < host_.picture().height(); ++y)
        for (int32_t x = 0; x < host_.picture().width(); ++x) {
            const uint32_t pixel = host_.picture().framebuffer().At(x, y);
            if (box.Intersect(Rect{x, y, 1, 1}).Empty()) {
                ASSERT_EQ(pixel, short_text[size_t(y * host_.picture().width() + x)])
                    << "outside the box at " << x << "," << y;
            } else if (pixel == Pack(kWhite)) {
                columns.insert(x);
            }
        }
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(*columns.begin(), box.x) << "a text wider than the box reaches both edges";
    EXPECT_EQ(*columns.rbegin(), box.Right() - 1);
}

TEST_F(PanelHostTest, ActiveSelectionHighlightsItsCharacters) {
    Set(kTextVariable, 888);
    Cycle();
    auto colours = [&] {
        std::set<uint32_t> seen;
        for (int y = 5; y < 21; ++y)
            for (int x = 25; x < 55; ++x) seen.insert(At(x, y));
        return seen;
    };
    EXPECT_EQ(colours(), (std::set<uint32_t>{0, Pack(kWhite)}));
    host_.SetSelection(14, true);
    Cycle();
    EXPECT_EQ(colours(), (std::set<uint32_t>{0, Pack(kWhite), 0xFFFF00}))
        << "characters 0 and 1 yellow, character 2 white";
    host_.SetSelection(15, true);
    host_.SetSelection(14, false);
    Cycle();
    EXPECT_EQ(colours(), (std::set<uint32_t>{0, Pack(kWhite)}));
}

// Each cycle repaints the boxes of the elements whose look changed and no
// more: the picture changes inside them only.
TEST_F(PanelHostTest, OnlyWhatChangedIsRepainted) {
    PanelPicture& picture = host_.picture();
    Cycle();
    picture.ForgetRedrawn();
    struct Step {
        const char* change;
        uint32_t variable;
        double value;
        std::vector<Rect> redrawn;  // panel pixels
    };
    const Rect light{kAtX + 5, kAtY + 5, 10, 6};
    const Rect readout{kAtX + 25, kAtY + 5, 30, 16};
    const Step steps[] = {
        {"nothing", kLightVariable, 0, {}},
        {"the light's image", kLightVariable, 1, {light}},
        {"the readout's text", kTextVariable, 5, {readout}},
        {"nothing again", kTextVariable, 5, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        const Framebuffer before = picture.framebuffer();
        Set(step.variable, step.value);
        Cycle();
        EXPECT_EQ(std::vector<Rect>(picture.redrawn().begin(), picture.redrawn().end()), step.redrawn);
        picture.ForgetRedrawn();
        const Framebuffer& after = picture.framebuffer();
        for (int32_t y = 0; y < after.height; ++y)
            for (int32_t x = 0; x < after.width; ++x) {
                const bool inside = std::any_of(step.redrawn.begin(), step.redrawn.end(),
                                                [&](const Rect& box) { return box.Contains(x, y); });
                if (inside) continue;
                ASSERT_EQ(after.At(x, y), before.At(x, y)) << "outside what changed, at " << x << "," << y;
            }
    }
    EXPECT_EQ(At(6, 6), Pack(kGreen)) << "the light shows its second image";
}

// A handler may change what an element shows by itself, with no callback
// involved (here it hides an icon that has none); the next Draw shows it.
TEST_F(PanelHostTest, WhatAClickHandlerChangesShowsAtTheNextDraw) {
    struct Restore {
        ~Restore() {
            G::blue.callback = G::IconIndex;
            G::blue.image_index = 0;
            G::areas[3].handler = G::OnClick;
        }
    } restore;
    G::blue.callback = nullptr;
    G::areas[3].handler = [](const MousePoint*, uint32_t) -> int32_t {
        G::blue.image_index = -1;
        return 0;
    };
    Cycle();
    Cycle();
    EXPECT_EQ(At(45, 30), Pack(kBlue));
    host_.mouse().Press(0, 5, 5, 0);
    host_.mouse().Release(0);
    Cycle();
    EXPECT_EQ(At(45, 30), Pack(kGrey)) << "the icon is gone, the face shows";
}

// While the host calls into one gauge, its module may name another gauge's
// root: that gauge is the one updated.
TEST_F(PanelHostTest, ACallNamingAnotherGaugesRootReachesThatGauge) {
    ASSERT_TRUE(
        host_.AddLinkedGauge("Synthetic2", kAtX, kAtY + 40, &G2::linkage, &G2::import_table, resources_.table()));
    ASSERT_TRUE(host_.Install(1));
    Cycle();
    G::click_action = [] { G::Services()->UpdateElements(G2::Root()); };
    Set(kTextVariable, 42);
    host_.mouse().Press(0, 5, 5, 0);
    host_.mouse().Release(0);
    EXPECT_EQ(host_.gauge(1).readings[2].text, "042") << "the other gauge evaluated";
    EXPECT_EQ(host_.gauge(0).readings[2].text, "000") << "the gauge called into left alone";
    Cycle();
}

// Two gauges of one module share its header: the calls made while the host
// calls into the second concern the first, which keeps the header.
TEST_F(PanelHostTest, TheSecondGaugeOfAModuleCallsAboutTheFirst) {
    ASSERT_TRUE(host_.AddLinkedGauge("Again", kAtX, kAtY + 40, &G::linkage, &G::import_table, resources_.table()));
    ASSERT_TRUE(host_.Install(1));
    Set(kTextVariable, 7);
    Cycle();
    EXPECT_TRUE(host_.gauge(0).drawn.elements_installed);
    EXPECT_EQ(host_.gauge(0).readings[2].text, "007");
    EXPECT_FALSE(host_.gauge(1).drawn.elements_installed);
    EXPECT_TRUE(host_.gauge(1).readings.empty());
}

TEST_F(PanelHostTest, KilledGaugeLeavesThePanelAndComesBackWhenInstalled) {
    Cycle();
    EXPECT_TRUE(host_.Kill(0));
    EXPECT_FALSE(host_.Kill(0));
    Cycle();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(At(x, y), kPanelColour) << x << "," << y;
    EXPECT_EQ(G::readout.text, nullptr) << "the text buffer is taken back";
    EXPECT_TRUE(host_.Install(0));
    EXPECT_FALSE(host_.Install(0));
    Cycle();
    EXPECT_EQ(At(6, 6), Pack(kRed));
}

TEST_F(PanelHostTest, PictureAtAnyScaleIsTheSamePixelsAsSquares) {
    Set(kLightVariable, 1);
    Cycle();
    Framebuffer one;
    ASSERT_TRUE(host_.RenderFull(&one, 1));
    ASSERT_TRUE(host_.picture().SetScale(3));
    Cycle();
    const Framebuffer& three = host_.picture().framebuffer();
    ASSERT_EQ(three.width, one.width * 3);
    const Rect readout{kAtX + 25, kAtY + 5, 30, 16};  // text is drawn at the picture's own resolution
    std::set<uint32_t> colours(one.pixels.begin(), one.pixels.end());
    for (int32_t y = 0; y < three.height; ++y)
        for (int32_t x = 0; x < three.width; ++x) {
            if (readout.Intersect(Rect{x / 3, y / 3, 1, 1}).Empty()) {
                ASSERT_EQ(three.At(x, y), one.At(x / 3, y / 3)) << x << "," << y;
            }
            ASSERT_TRUE(colours.count(three.At(x, y)) > 0 || three.At(x, y) == Pack(kWhite)) << "no blended colour";
        }
    EXPECT_FALSE(host_.picture().SetScale(0));
    EXPECT_FALSE(host_.picture().SetScale(kMaxPictureScale + 1));
}

TEST_F(PanelHostTest, FirstChildInListOrderTakesTheClick) {
    Cycle();
    EXPECT_EQ(host_.mouse().Press(0, 15, 15, 0), 3) << "inside both 3 and 4";
    host_.mouse().Release(0);
    EXPECT_EQ(G::handler_calls, 1);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(host_.mouse().Press(0, 25, 25, 0), 4);
    host_.mouse().Release(0);
    EXPECT_EQ(events_, std::vector<std::string>{"Synthetic " + std::to_string(kEventHeadingIncrease) + " 0"})
        << "the host sends the area's event itself";
    EXPECT_EQ(host_.model().Get(kVarSelectedHeading), 1) << "the model took it";
    EXPECT_EQ(host_.mouse().Press(0, 30, 8, 0), -1) << "a help-only area takes no click";
    EXPECT_EQ(host_.mouse().Press(0, 59, 39, 0), -1);
}

TEST_F(PanelHostTest, HeldRepeatingAreaActsEveryRepeatPeriod) {
    Cycle();
    host_.mouse().Press(0, 5, 5, 1000);
    EXPECT_EQ(G::handler_calls, 1);
    host_.mouse().Advance(1000 + kRepeatPeriodMs - 1);
    EXPECT_EQ(G::handler_calls, 1);
    host_.mouse().Advance(1000 + kRepeatPeriodMs);
    EXPECT_EQ(G::handler_calls, 2);
    host_.mouse().Release(1000 + 3 * kRepeatPeriodMs);
    EXPECT_EQ(G::handler_calls, 4) << "held for 3 periods: 1 + 3";
    host_.mouse().Advance(1000 + 10 * kRepeatPeriodMs);
    EXPECT_EQ(G::handler_calls, 4) << "released";

    host_.mouse().Press(0, 25, 25, 0);
    host_.mouse().Release(5 * kRepeatPeriodMs);
    EXPECT_EQ(events_.size(), 1u) << "an area without the repeat flag acts once per press";
}

// What a gauge's sound backend reports while the host calls into the gauge
// (here: its click handler) is heard as the gauge's WAVE resource whose
// samples it played; samples that are none of its resources, and a report
// while the host calls into no gauge, are not heard.
std::vector<uint8_t> gReportedSamples;

TEST_F(PanelHostTest, SoundStartedDuringACallIsHeardAsTheGaugesWaveResource) {
    std::vector<std::string> heard;
    host_.SetSoundObserver([&](const HostedGauge& from, const ModuleSound& sound) {
        heard.push_back(from.name + " " + std::to_string(sound.id));
    });
    ASSERT_EQ(host_.gauge(0).sounds.size(), 1u);
    const ModuleSound& wave = host_.gauge(0).sounds[0];
    const std::vector<uint8_t> samples(wave.samples, wave.samples + wave.sample_bytes);
    std::vector<uint8_t> changed = samples;
    changed.back() ^= 1;
    const struct {
        const char* what;
        std::vector<uint8_t> reported;
        std::vector<std::string> heard;
    } rows[] = {
        {"the resource's samples", samples, {"Synthetic 3001"}},
        {"one byte differs", changed, {}},
        {"a byte short", std::vector<uint8_t>(samples.begin(), samples.end() - 1), {}},
        {"nothing", {}, {}},
    };
    G::click_action = [] { RouteSoundPlay(nullptr, gReportedSamples.data(), uint32_t(gReportedSamples.size())); };
    for (const auto& row : rows) {
        heard.clear();
        gReportedSamples = row.reported;
        host_.mouse().Press(0, 5, 5, 0);
        host_.mouse().Release(0);
        EXPECT_EQ(heard, row.heard) << row.what;
    }
    heard.clear();
    RouteSoundPlay(nullptr, samples.data(), uint32_t(samples.size()));
    EXPECT_TRUE(heard.empty()) << "outside a call into a gauge";
}

TEST_F(PanelHostTest, UnknownEventIsLoggedAndChangesNothing) {
    Cycle();
    host_.mouse().Press(0, 45, 30, 0);
    host_.mouse().Release(0);
    EXPECT_EQ(events_, std::vector<std::string>{"Synthetic 74565 0"});
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("0x12345"), std::string::npos) << log_[0];
    EXPECT_TRUE(host_.model().values().empty());
    host_.ReceiveEvent(kEventCmd, 0);
    EXPECT_EQ(events_.back(), "outside " + std::to_string(kEventCmd) + " 0");
    EXPECT_EQ(host_.model().Get(kVarCmd), 1);
}

// A simulator that records what the host hands it, and writes variable 301
// (the readout's) when the cycle takes in its changes.
struct RecordingSimulator : Simulator {
    explicit RecordingSimulator(VariableTable& table) : table_(table) {}
    bool Apply(uint32_t event_id) override {
        applied.push_back(event_id);
        return event_id != 0x12345;
    }
    void Set(uint32_t id, double value) override { set.push_back({id, value}); }
    void Exchange() override {
        ++exchanges;
        table_.Set(301, next_readout);
    }
    const SimulatorStatus& Status() const override { return status; }

    VariableTable& table_;
    std::vector<uint32_t> applied;
    std::vector<std::pair<uint32_t, double>> set;
    int exchanges = 0;
    double next_readout = 0;
    SimulatorStatus status{"recording", true, ""};
};

TEST_F(PanelHostTest, EventsAndVariablesGoThroughTheAttachedSimulator) {
    auto attached = std::make_unique<RecordingSimulator>(host_.model().variables());
    RecordingSimulator& sim = *attached;
    host_.SetSimulator(std::move(attached));
    EXPECT_EQ(host_.simulator().Status().name, "recording");
    Cycle();
    host_.mouse().Press(0, 25, 25, 0);  // kEventHeadingIncrease
    host_.mouse().Release(0);
    host_.mouse().Press(0, 45, 30, 0);  // 0x12345: the simulator does not know it
    host_.mouse().Release(0);
    host_.ReceiveEvent(kEventCmd, 0);
    EXPECT_EQ(sim.applied, (std::vector<uint32_t>{kEventHeadingIncrease, 0x12345, kEventCmd}));
    EXPECT_EQ(host_.model().Get(kVarSelectedHeading), 0) << "the built-in model acted as well";
    ASSERT_EQ(log_.size(), 1u) << "what the simulator refuses is logged by the host";
    EXPECT_NE(log_[0].find("0x12345"), std::string::npos) << log_[0];
    host_.SetVariable(kVarSelectedHeading, 5);
    EXPECT_EQ(sim.set, (std::vector<std::pair<uint32_t, double>>{{kVarSelectedHeading, 5}}));

    // What the simulator writes as a cycle begins is what that cycle draws.
    sim.next_readout = 42;
    const int exchanges = sim.exchanges;
    Cycle();
    EXPECT_EQ(sim.exchanges, exchanges + 1);
    EXPECT_STREQ(host_.gauge(0).readings[2].text.c_str(), "042");

    host_.SetSimulator(nullptr);
    host_.ReceiveEvent(kEventCmd, 0);
    EXPECT_EQ(host_.model().Get(kVarCmd), 1) << "back on the built-in model";
    EXPECT_EQ(host_.simulator().Status().name, "built-in");
}

TEST_F(PanelHostTest, NoClickReachesAGaugeThatIsNotInstalled) {
    host_.Kill(0);
    EXPECT_EQ(host_.mouse().Press(0, 5, 5, 0), -1);
    EXPECT_EQ(G::handler_calls, 0);
}

struct PointerCase {
    int x, y;
    int area;
    Cursor cursor;
    int32_t help;
    const char* tooltip;
};

void PrintTo(const PointerCase& pointer, std::ostream* out) { *out << "at " << pointer.x << "," << pointer.y; }

class PointerTest : public PanelHostTest, public testing::WithParamInterface<PointerCase> {};

TEST_P(PointerTest, ShowsTheAreasCursorAndHelp) {
    const PointerCase& row = GetParam();
    const AreaUnderPointer info = host_.mouse().At(0, row.x, row.y);
    EXPECT_EQ(info.area, row.area);
    EXPECT_EQ(info.cursor, row.cursor);
    EXPECT_EQ(info.help_id, row.help);
    EXPECT_EQ(info.tooltip, row.tooltip);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Points, PointerTest,
                         testing::Values(PointerCase{15, 15, 3, Cursor::kHand, 0, ""},
                                         PointerCase{26, 12, 4, Cursor::kUpArrow, 42031, "Selected heading (HDG)"},
                                         PointerCase{25, 25, 4, Cursor::kUpArrow, 0, ""},
                                         PointerCase{30, 8, -1, Cursor::kNone, 42031, "Selected heading (HDG)"},
                                         PointerCase{45, 30, 5, Cursor::kDownArrow, 0, ""},
                                         PointerCase{59, 39, -1, Cursor::kNone, 0, ""}));
// clang-format on

TEST_F(PanelHostTest, TheLaterGaugeOnThePanelIsOnTop) {
    ASSERT_TRUE(
        host_.AddLinkedGauge("Synthetic2", kAtX + 30, kAtY, &G2::linkage, &G2::import_table, resources_.table()));
    ASSERT_TRUE(host_.Install(1));
    Cycle();
    size_t gauge = 9;
    int x = -1, y = -1;
    ASSERT_TRUE(host_.mouse().GaugeAt(kAtX + 35, kAtY + 6, &gauge, &x, &y));
    EXPECT_EQ(gauge, 1u);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(At(35, 6), Pack(kRed)) << "the second gauge's light over the first's readout";
    ASSERT_TRUE(host_.mouse().GaugeAt(kAtX + 2, kAtY + 2, &gauge, &x, &y));
    EXPECT_EQ(gauge, 0u);
    EXPECT_FALSE(host_.mouse().GaugeAt(0, 0, &gauge, &x, &y));
    host_.Kill(1);
    Cycle();
    EXPECT_NE(At(35, 6), Pack(kRed)) << "killing the top gauge shows the one below again";
}

// Three gauges in a row, each over the right half of the one before: the
// first one's readout and blue square lie under the second's face, and the
// second's under the third's. Whatever changes, the picture is a full
// repaint's: the later gauge stays on top however the picture's unchanging
// bottom is kept. So are copies at scales 1 to 4 painted only in the boxes
// the picture was redrawn in, as the web view keeps them beside a picture
// at another scale.
// A host let go as its thread ends, after that thread's caches of readout
// glyphs (made after the host, so gone before it): killing its gauges
// paints nothing, so nothing reaches for the caches. The sanitizer build
// catches any such reach.
TEST_F(PanelHostTest, AHostLetGoAsItsThreadEndsPaintsNothing) {
    std::thread([this] {
        thread_local std::unique_ptr<PanelHost> host;
        host = std::make_unique<PanelHost>();
        host->SetLog([](const std::string&) {});
        ASSERT_TRUE(host->AddLinkedGauge("Left", 0, 0, &G2::linkage, &G2::import_table, resources_.table()));
        ASSERT_TRUE(host->AddLinkedGauge("Right", 70, 0, &G3::linkage, &G3::import_table, resources_.table()));
        host->InstallAll();
        host->model().Set(kTextVariable, 42);
        for (int cycle = 0; cycle < 3; ++cycle) host->Cycle();  // the readouts drawn, their glyphs cached
        const Framebuffer& picture = host->picture().framebuffer();
        bool digits = false;  // in the left gauge's readout box
        for (int32_t y = 5; y < 21; ++y)
            for (int32_t x = 25; x < 55; ++x) digits = digits || picture.At(x, y) == Pack(kWhite);
        ASSERT_TRUE(digits) << "the readout's digits drawn";
    }).join();
}

TEST_F(PanelHostTest, OverlappingGaugesStayInDrawingOrderThroughEveryChange) {
    ASSERT_TRUE(
        host_.AddLinkedGauge("Synthetic2", kAtX + 30, kAtY, &G2::linkage, &G2::import_table, resources_.table()));
    ASSERT_TRUE(
        host_.AddLinkedGauge("Synthetic3", kAtX + 60, kAtY, &G3::linkage, &G3::import_table, resources_.table()));
    ASSERT_TRUE(host_.Install(1));
    ASSERT_TRUE(host_.Install(2));
    struct Step {
        const char* what;
        std::function<void(PanelHost&)> change;
    };
    // clang-format off
    const Step steps[] = {
        {"first drawing",                     [](PanelHost&) {}},
        {"readouts under the next gauge",     [](PanelHost& host) { host.model().Set(kTextVariable, 42); }},
        {"blue squares hidden under it",      [](PanelHost& host) { host.model().Set(kBlueVariable, 1); }},
        {"faces dimmed",                      [](PanelHost& host) { host.SetLighting(0.5); }},
        {"lights and readouts fail",          [](PanelHost& host) { host.SetElectricalFailure(true); }},
        {"scale 2",                           [](PanelHost& host) { ASSERT_TRUE(host.picture().SetScale(2)); }},
        {"lights back, blue squares back",    [](PanelHost& host) { host.SetElectricalFailure(false); host.model().Set(kBlueVariable, 0); }},
        {"the bottom gauge killed",           [](PanelHost& host) { ASSERT_TRUE(host.Kill(0)); }},
        {"the middle gauge killed",           [](PanelHost& host) { ASSERT_TRUE(host.Kill(1)); }},
        {"both installed again",              [](PanelHost& host) { ASSERT_TRUE(host.Install(1)); ASSERT_TRUE(host.Install(0)); }},
        {"faces at full light",               [](PanelHost& host) { host.SetLighting(1); }},
        {"scale 3",                           [](PanelHost& host) { ASSERT_TRUE(host.picture().SetScale(3)); }},
        {"lights turn green at scale 3",      [](PanelHost& host) { host.model().Set(kLightVariable, 1); }},
        {"scale 1",                           [](PanelHost& host) { ASSERT_TRUE(host.picture().SetScale(1)); }},
    };
    // clang-format on
    Framebuffer copies[4], full;  // copies[s - 1] at scale s
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(host_);
        Cycle();
        if (testing::Test::HasFatalFailure()) return;
        for (int32_t scale = 1; scale <= 4; ++scale) {
            Framebuffer& copy = copies[scale - 1];
            if (copy.pixels.empty()) {
                ASSERT_TRUE(host_.picture().PaintCopy(&copy, scale, Rect{}));  // made whole once
            }
            for (const Rect& box : host_.picture().redrawn()) {
                ASSERT_TRUE(host_.picture().PaintCopy(&copy, scale, box));
            }
            ASSERT_TRUE(host_.RenderFull(&full, scale));
            ASSERT_EQ(full.pixels, copy.pixels) << "the copy at scale " << scale << " differs from a full repaint";
        }
        host_.picture().ForgetRedrawn();
    }
    EXPECT_EQ(At(35, 6), Pack(kGreen)) << "the second gauge's light over the first's readout";
    EXPECT_EQ(At(62, 15), Pack(kGrey)) << "the third gauge's face over the second's readout";
}

}  // namespace
}  // namespace panel
