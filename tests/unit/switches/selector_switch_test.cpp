// One selector switch module's code with the fake platform and the recording
// host. The same tests run against each of the three modules; the expected
// values of each module come from the row of its gauge name below.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_module.h"
#include "host/loading/test_host.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_sound.h"
#include "switches/selector_switch.h"
#include "switches/sound_player.h"
#include "tests/unit/fault_loop.h"
#include "tests/unit/switches/switch_test_resources.h"

namespace {

using namespace panel;

using Names = std::vector<std::string>;

enum Area {
    kLeft = 1,
    kTop = 2,
    kRight = 3
};  // mouse-area record indexes

struct Expected {
    const char* gauge;
    const char* block;
    size_t block_size;
    const char* key;
    const char* text_at_load;
    int positions;
    int values[3];        // SwitchMode set by the left, top, right areas
    int images[3];        // knob image index after the left, top, right areas
    uint32_t background;  // ImageFlags
    bool nd_knob;         // the ND rule: top image for 0 only
};

const Expected kSwitches[] = {
    {"TLX-M410-NDSW-2K-v1s", "NDPassData", 60, "NDMode", "NDMode=1", 2, {1, 0, -1}, {0, 1, -1}, 0x5, true},
    {"TLX-M410-ENSW-2K-v1s", "ENGPassData", 20, "ENMode", "ENMode=0", 3, {0, 1, 2}, {0, 1, 2}, 0x5, false},
    {"TLX-M410-FDSW-2K-v1s", "PassData", 20, "FDMode", "FDMode=0", 3, {0, 1, 2}, {0, 1, 2}, 0x1, false},
};

const Expected& ThisSwitch() {
    for (const Expected& expected : kSwitches)
        if (strcmp(expected.gauge, gGaugeHeader.name) == 0) return expected;
    ADD_FAILURE() << "no expectations for " << gGaugeHeader.name;
    return kSwitches[0];
}

// A 10-byte slot text: the characters and zero bytes after them.
std::string Slot(const std::string& text) {
    std::string slot = text.substr(0, 10);
    slot.resize(10, '\0');
    return slot;
}

class SelectorSwitchTest : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        fake::ResetSound();
        gSoundPlayer = kSoundPlayerAtLoad;
        gSwitchState = kSwitchStateAtLoad;
        ModuleEntry(resources_.instance(), 1);
        gauge_ = host_.Bind(&Linkage, &ImportTable, resources_.handle());
        ASSERT_NE(gauge_, nullptr) << host_.error();
    }
    void TearDown() override {
        ClosePassDataBlock();
        fake::Reset();
        fake::ResetSound();
        gSoundPlayer = kSoundPlayerAtLoad;
    }

    // The slot at offset 0 of the switch's block, or "<no block>".
    std::string BlockSlot() const {
        unsigned char* bytes = fake::BlockBytes(expected_.block);
        return bytes != nullptr ? std::string(reinterpret_cast<char*>(bytes), 10) : "<no block>";
    }
    // Another party writes the slot.
    void WriteBlockSlot(const std::string& text) {
        unsigned char* bytes = fake::BlockBytes(expected_.block);
        ASSERT_NE(bytes, nullptr);
        memcpy(bytes, Slot(text).data(), 10);
    }
    // Starts counting sound plays afresh.
    void Mark() { mark_ = fake::Calls().size(); }
    // Play calls since the last Mark: each is a click heard.
    int Plays() const {
        int plays = 0;
        for (size_t i = mark_; i < fake::Calls().size(); ++i) plays += fake::Calls()[i].name == "Play";
        return plays;
    }
    IconElement* Knob() const { return reinterpret_cast<IconElement*>(gauge_->children().at(0)); }
    // What the knob's callback gives now.
    double KnobCallback() const { return Knob()->callback(&Knob()->source); }

    const Expected& expected_ = ThisSwitch();
    SwitchTestResources resources_{static_cast<uint32_t>(expected_.positions)};
    TestHost host_;
    std::unique_ptr<LoadedGauge> gauge_;
    size_t mark_ = 0;
};

TEST_F(SelectorSwitchTest, DescribesTheGauge) {
    EXPECT_EQ(gGaugeHeader.version, 610);
    EXPECT_STREQ(gGaugeHeader.name, expected_.gauge);
    EXPECT_EQ(gGaugeHeader.default_width_mm, 50);
    EXPECT_EQ(gGaugeHeader.element_list[1], nullptr);

    ElementHeader* root = gauge_->root();
    EXPECT_EQ(root->kind, kStaticElement);
    EXPECT_EQ(root->resource_id, 1000);
    EXPECT_EQ(root->x, 0);
    EXPECT_EQ(root->y, 0);
    EXPECT_EQ(root->image_flags, expected_.background);
    EXPECT_EQ(root->failures, nullptr);
    EXPECT_EQ(root->special_flags, 0u);
    EXPECT_EQ(root->gauge, &gGaugeHeader);

    ASSERT_EQ(gauge_->children().size(), 1u);
    IconElement* knob = Knob();
    EXPECT_EQ(knob->header.kind, kIconElement);
    EXPECT_EQ(knob->header.resource_id, 2000);
    EXPECT_EQ(knob->header.x, 24);
    EXPECT_EQ(knob->header.y, 34);
    EXPECT_EQ(knob->header.image_flags, 0x3u);
    EXPECT_EQ(knob->header.failures, nullptr);
    EXPECT_EQ(knob->header.children, nullptr);
    EXPECT_EQ(knob->header.gauge, &gGaugeHeader);
    EXPECT_EQ(knob->source.id, 0u);
    EXPECT_EQ(knob->image_count, expected_.positions);
    EXPECT_NE(knob->callback, nullptr);  // what it gives: the tests of clicks and foreign values below

    // kind, x, y, width, height, cursor, help, flags, event, whether a handler
    // acts (which position it selects: the tests of clicks below)
    struct Row {
        int32_t kind, x, y, w, h, cursor, help;
        uint32_t flags, event;
        bool handler;
    };
    std::vector<Row> rows = {
        {kMouseParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
        {kMouseChild, 9, 22, 28, 26, 5, 0, 0x20200000u, 0, true},
        {kMouseChild, 37, 12, 28, 21, 5, 0, 0x20200000u, 0, true},
    };
    if (expected_.positions == 3) rows.push_back({kMouseChild, 65, 22, 28, 26, 5, 0, 0x20000000u, 0, true});
    rows.push_back({kMouseEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false});
    rows.push_back({kMouseEndOfList, 0, 0, 0, 0, -1, 0, 0, 0, false});
    const MouseArea* areas = kGaugeModule.mouse_areas;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("mouse record " + std::to_string(i));
        const Row& row = rows[i];
        EXPECT_EQ(areas[i].kind, row.kind);
        EXPECT_EQ((std::vector<int32_t>{areas[i].x, areas[i].y, areas[i].width, areas[i].height}),
                  (std::vector<int32_t>{row.x, row.y, row.w, row.h}));
        EXPECT_EQ(areas[i].cursor, row.cursor);
        EXPECT_EQ(areas[i].help_id, row.help);
        EXPECT_EQ(areas[i].mouse_flags, row.flags);
        EXPECT_EQ(areas[i].event_id, row.event);
        EXPECT_EQ(areas[i].handler != nullptr, row.handler);
        EXPECT_EQ(areas[i].extra, 0u);
    }

    EXPECT_STREQ(kGaugeModule.block_name, expected_.block);
    EXPECT_EQ(kGaugeModule.block_size, expected_.block_size);
    ASSERT_EQ(kGaugeModule.slot_count, 1u);
    EXPECT_EQ(kGaugeModule.slots[0].offset, 0u);
}

TEST_F(SelectorSwitchTest, InstallPublishesTheTextAtLoadAndTheKnobStandsLeft) {
    gauge_->Install();
    ASSERT_EQ(host_.calls.size(), 3u);
    EXPECT_EQ(host_.calls[1].name, "InstallMouseAreas");
    EXPECT_EQ(host_.calls[1].size.width, 100);
    EXPECT_EQ(host_.calls[1].size.height, 90);

    ASSERT_FALSE(fake::Calls().empty());
    const fake::Call& open = fake::Calls()[0];
    EXPECT_EQ(open.name, "CreateFileMappingA");
    EXPECT_EQ(open.text, expected_.block);
    EXPECT_EQ(open.args[4], expected_.block_size);

    size_t size = 0;
    unsigned char* block = fake::BlockBytes(expected_.block, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockSlot(), Slot(expected_.text_at_load));
    EXPECT_EQ(std::vector<unsigned char>(block + 10, block + size), std::vector<unsigned char>(size - 10, 0))
        << "nothing beyond the switch's own slot";

    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(0), 0) << "image 2000: the left position";
    EXPECT_EQ(Plays(), 0) << "installing makes no sound";
}

TEST_F(SelectorSwitchTest, EachAreaClicksSetsItsValueAndTurnsTheKnobAtTheNextUpdate) {
    gauge_->Install();
    // Right to left, so that every click changes the position.
    for (int area = expected_.positions; area >= kLeft; --area) {
        SCOPED_TRACE("area " + std::to_string(area));
        Mark();
        const int before = gauge_->ImageIndex(0);
        ASSERT_TRUE(gauge_->ClickArea(static_cast<size_t>(area)));
        EXPECT_EQ(Plays(), 1) << "the click sounds";
        const std::string text = std::string(expected_.key) + "=" + std::to_string(expected_.values[area - 1]);
        EXPECT_EQ(BlockSlot(), Slot(text));
        EXPECT_EQ(gSwitchState.mode, expected_.values[area - 1]);
        EXPECT_EQ(gauge_->ImageIndex(0), before) << "the knob turns only at the next Update";
        gauge_->Update();
        EXPECT_EQ(gauge_->ImageIndex(0), expected_.images[area - 1]);
        gauge_->Update();
        EXPECT_EQ(gauge_->ImageIndex(0), expected_.images[area - 1]) << "and stays there";
    }
}

TEST_F(SelectorSwitchTest, AClickOnTheSelectedPositionSoundsAndPublishesAgain) {
    gauge_->Install();
    Mark();
    for (int click = 1; click <= 3; ++click) {
        WriteBlockSlot("junk");
        EXPECT_EQ(gauge_->ClickPoint(20, 30), kLeft);  // inside the left area
        EXPECT_EQ(Plays(), click);
        EXPECT_EQ(BlockSlot(), Slot(std::string(expected_.key) + "=" + std::to_string(expected_.values[0])));
    }
    // One device and one buffer for every click.
    EXPECT_EQ(fake::SoundDeviceCount(), 1);
    EXPECT_EQ(fake::SoundBuffers().size(), 1u);
}

TEST_F(SelectorSwitchTest, ClicksOutsideEveryAreaDoNothing) {
    gauge_->Install();
    Mark();
    EXPECT_EQ(gauge_->ClickPoint(2, 2), -1);
    EXPECT_EQ(gauge_->ClickPoint(50, 80), -1);
    if (expected_.positions == 2) {
        EXPECT_EQ(gauge_->ClickPoint(70, 30), -1) << "no right area";
    }
    EXPECT_EQ(Plays(), 0);
    EXPECT_EQ(BlockSlot(), Slot(expected_.text_at_load));
}

// A value another party writes into the slot becomes SwitchMode at the next
// Update, and the knob shows it from the Update after.
struct ForeignValue {
    const char* value;  // after "<key>="
    int32_t mode;
    double nd_index;     // what the ND knob gives for it
    double three_index;  // what the ENG and PFD knobs give for it
};

const ForeignValue kForeignValues[] = {
    {"0", 0, 1, 0},
    {"1", 1, 0, 1},
    {"2", 2, 0, 2},
    {"7", 7, 0, 7},
    {"-1", -1, 0, 4294967295.0},  // taken as unsigned 32-bit: far beyond the three images
    {"-2", -2, 0, 4294967294.0},
    {"", 0, 1, 0},  // no digit reads as 0
    {"x", 0, 1, 0},
    {" +2", 2, 0, 2},
    {"123", 123, 0, 123},  // fills the slot: no NUL in its ten bytes
};

TEST_F(SelectorSwitchTest, ValuesWrittenByAnotherPartyBecomeTheSwitchMode) {
    gauge_->Install();
    for (const ForeignValue& row : kForeignValues) {
        const std::string text = std::string(expected_.key) + "=" + row.value;
        SCOPED_TRACE(text);
        gauge_->ClickArea(kLeft);  // a known position first
        gauge_->Update();
        Mark();

        WriteBlockSlot(text);
        gauge_->Update();
        EXPECT_EQ(gSwitchState.mode, row.mode);
        EXPECT_EQ(std::string(gSwitchState.slot.text, 10), Slot(text)) << "copied whole, key included";
        EXPECT_EQ(KnobCallback(), expected_.nd_knob ? row.nd_index : row.three_index);
        EXPECT_EQ(Plays(), 0) << "no sound";
        EXPECT_EQ(BlockSlot(), Slot(text)) << "the switch does not rewrite it";
    }
}

TEST_F(SelectorSwitchTest, TheKnobFollowsAnotherPartysValueOneUpdateLater) {
    gauge_->Install();
    gauge_->Update();
    WriteBlockSlot(std::string(expected_.key) + "=" + std::to_string(expected_.values[1]));
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(0), 0) << "still the old picture";
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(0), expected_.images[1]);
}

TEST_F(SelectorSwitchTest, AClickAfterAForeignValuePublishesTheClickedPosition) {
    gauge_->Install();
    WriteBlockSlot(std::string(expected_.key) + "=7");
    gauge_->Update();
    ASSERT_EQ(gSwitchState.mode, 7);
    gauge_->ClickArea(kTop);
    EXPECT_EQ(BlockSlot(), Slot(std::string(expected_.key) + "=" + std::to_string(expected_.values[1])));
}

TEST_F(SelectorSwitchTest, WithoutABlockClicksStillSoundAndTurnTheKnob) {
    fake::FailNext("CreateFileMappingA");
    gauge_->Install();
    EXPECT_EQ(fake::BlockCount(), 0u);
    gauge_->ClickArea(kTop);
    EXPECT_EQ(Plays(), 1);
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(0), expected_.images[1]);
    EXPECT_EQ(fake::BlockCount(), 0u);
    gauge_->Kill();
    Names names = fake::CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "UnmapViewOfFile"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "CloseHandle"), 0);
}

TEST_F(SelectorSwitchTest, WithoutSoundClicksStillPublishAndTurnTheKnob) {
    fake::FailNext("DirectSoundCreate");
    gauge_->Install();
    gauge_->ClickArea(kTop);
    gauge_->ClickArea(kLeft);
    gauge_->ClickArea(kTop);
    EXPECT_EQ(Plays(), 0);
    EXPECT_EQ(BlockSlot(), Slot(std::string(expected_.key) + "=" + std::to_string(expected_.values[1])));
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(0), expected_.images[1]);
}

TEST_F(SelectorSwitchTest, InstallAfterKillPublishesTheLastPositionWithTheSameSound) {
    gauge_->Install();
    gauge_->ClickArea(kTop);
    gauge_->Kill();
    EXPECT_EQ(fake::BlockCount(), 0u) << "the only holder closed the block";
    gauge_->Install();
    EXPECT_EQ(BlockSlot(), Slot(std::string(expected_.key) + "=" + std::to_string(expected_.values[1])));
    gauge_->ClickArea(kTop);
    EXPECT_EQ(fake::SoundDeviceCount(), 1) << "the player outlives Kill";
    EXPECT_EQ(fake::SoundBuffers().size(), 1u);
}

// The sound books: every buffer the fake made is either released or held by
// the player (in its cache or as its one buffer beyond it), never both, and
// the player made at most one device.
void ExpectSoundBooksBalanced() {
    std::vector<SoundBuffer> held;
    for (uint32_t i = 0; i < gSoundPlayer.cache.count; ++i) held.push_back(gSoundPlayer.cache.entries[i].buffer);
    if (gSoundPlayer.overflow.buffer != nullptr) held.push_back(gSoundPlayer.overflow.buffer);
    for (SoundBuffer buffer : fake::SoundBuffers()) {
        const bool is_held = std::count(held.begin(), held.end(), buffer) == 1;
        EXPECT_NE(fake::SoundBufferOf(buffer)->released, is_held) << "buffer " << buffer;
    }
    for (SoundBuffer buffer : held) EXPECT_NE(fake::SoundBufferOf(buffer), nullptr) << "a buffer the fake never made";
    EXPECT_LE(fake::SoundDeviceCount(), 1);
}

// Install, a click, an Update and a Kill with each platform call failing in
// turn: the click still selects its position, Kill leaves nothing held but
// what the platform refused to release and no buffer astray, and the next
// Install has the switch whole: its position published, clicks published and
// heard (unless the one attempt at a device failed), values read back.
TEST_F(SelectorSwitchTest, RecoversFromAFailureOfEachPlatformCall) {
    const std::string top = std::string(expected_.key) + "=" + std::to_string(expected_.values[1]);
    const std::string left = std::string(expected_.key) + "=" + std::to_string(expected_.values[0]);
    auto start = [&] {
        fake::Reset();
        fake::ResetSound();
        gSoundPlayer = kSoundPlayerAtLoad;
        gSwitchState = kSwitchStateAtLoad;
    };
    auto run = [&] {
        gauge_->Install();
        ASSERT_TRUE(gauge_->ClickArea(kTop));
        gauge_->Update();
        EXPECT_EQ(gauge_->ImageIndex(0), expected_.images[1]) << "the click counts whatever failed";
        gauge_->Kill();
    };
    auto check = [&](const fake::Call& failed) {
        fault_loop::ExpectOnlyTheRefusedHeld(failed);
        ExpectSoundBooksBalanced();

        gauge_->Install();
        EXPECT_EQ(BlockSlot(), Slot(top));
        Mark();
        ASSERT_TRUE(gauge_->ClickArea(kLeft));
        EXPECT_EQ(BlockSlot(), Slot(left));
        EXPECT_EQ(Plays(), failed.name == "DirectSoundCreate" ? 0 : 1);
        WriteBlockSlot(top);
        gauge_->Update();
        EXPECT_EQ(gSwitchState.mode, expected_.values[1]) << "read back from the block";
        gauge_->Kill();
        fault_loop::ReleaseTheRefused(failed);
        fault_loop::ExpectNothingHeld();
        ExpectSoundBooksBalanced();
    };
    const fault_loop::Outcome outcome = fault_loop::FailEachCallInTurn(start, run, check);
    EXPECT_FALSE(outcome.failed.empty());
    EXPECT_EQ(outcome.failed, outcome.complete_run) << "each call of the sequence failed once";
    fault_loop::ExpectNothingHeld();
    ExpectSoundBooksBalanced();
}

}  // namespace
