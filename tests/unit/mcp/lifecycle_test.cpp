// The panel's block across its lifecycle: what Install opens and publishes,
// what outlives Kill, a panel whose block cannot be had, and a failure of
// each platform call in turn.
#include "mcp_fixture.h"
#include "platform/shared_memory.h"
#include "tests/unit/fault_loop.h"

namespace {

using namespace mcp_test;
using Names = std::vector<std::string>;

class LifecycleTest : public McpTest {};

TEST_F(LifecycleTest, InstallOpensTheSixtyByteBlockAndPublishesThreeSlots) {
    gauge_->Install();
    ASSERT_EQ(fake::Calls().size(), 2u);
    const fake::Call& create = fake::Calls()[0];
    EXPECT_EQ(create.name, "CreateFileMappingA");
    EXPECT_EQ(create.text, "NDPassData");
    EXPECT_EQ(create.args, (std::vector<uint64_t>{fake::Arg(kPlatformInvalidHandle), 0, 4, 0, 60}));
    EXPECT_EQ(fake::Calls()[1].name, "MapViewOfFile");
    EXPECT_EQ(fake::Calls()[1].args[1], 0xF001Fu);
    size_t size = 0;
    unsigned char* bytes = fake::BlockBytes("NDPassData", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 60u);
    std::string expected(60, '\0');
    expected.replace(10, 30, Slot("MapMode=0") + Slot("Item=0x1E") + Slot("Range=320"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 60), expected);
    gauge_->Kill();
    EXPECT_EQ(fake::CallNames(), (Names{"CreateFileMappingA", "MapViewOfFile", "UnmapViewOfFile", "CloseHandle"}));
    EXPECT_EQ(fake::BlockCount(), 0u);
}

// Kill and Install leave the module's state alone: the new installation
// shows and publishes the settings held last, not the texts at load.
TEST_F(LifecycleTest, KillAndInstallKeepTheModuleState) {
    gauge_->Install();
    Click(kPlnLegend);
    Click(kRteButton);
    Click(kRangeIncrease);
    Click(kMchButton);
    host_.variables = {{kVarLvl, 1.0}};  // LVL on: WingLeveler set
    gauge_->Update();
    gauge_->Kill();
    ASSERT_EQ(fake::BlockCount(), 0u) << "the only holder is gone";

    gauge_->Install();
    EXPECT_EQ(BlockSlot(10) + BlockSlot(20) + BlockSlot(30), Slot("MapMode=2") + Slot("Item=0x1F") + Slot("Range=640"));
    EXPECT_EQ(gMcp.speed_display_mode, kSpeedMach);
    // NAV reads WingLeveler before LVL's light writes it in this pass: it
    // still holds the value from before Kill.
    host_.variables = {{kVarNav, 1.0}, {kVarLvl, 0.0}, {kVarSelectedMach, 0.8}};
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), 2) << "Armed from the flag kept across Kill";
    EXPECT_EQ(gauge_->Text(kSpeedWindow), ".80");
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 2);
    EXPECT_EQ(gauge_->ImageIndex(kRteLight), 0);
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 6);
    host_.events.clear();
    Click(kSpeedKnobIncrease);
    EXPECT_EQ(Events(), std::vector<uint32_t>{kEventMachIncrease});
    gauge_->Kill();
}

// Another holder keeps the block alive across the panel's Kill: the slots
// keep the panel's last texts, and Install overwrites what was left there.
TEST_F(LifecycleTest, SlotsOutliveKillWhileAnotherPartyHoldsTheBlock) {
    PlatformHandle other = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 60, "NDPassData");
    ASSERT_NE(other, nullptr);
    gauge_->Install();
    Click(kRangeDecrease);
    gauge_->Kill();
    EXPECT_EQ(BlockSlot(30), Slot("Range=160"));
    WriteBlockSlot(30, "Range=080");
    gauge_->Install();
    EXPECT_EQ(BlockSlot(30), Slot("Range=160")) << "Install publishes the module's own value";
    gauge_->Kill();
    PlatformCloseHandle(other);
}

struct FailureCase {
    const char* name;
    const char* failing_call;
    Names calls_at_kill;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WithoutBlock : public McpTest, public testing::WithParamInterface<FailureCase> {};

// Without a block the controls still change the settings and the pictures
// follow; no block is touched, and Kill releases only what was obtained.
TEST_P(WithoutBlock, ControlsWorkAndNothingIsTouched) {
    fake::FailNext(GetParam().failing_call);
    gauge_->Install();
    EXPECT_EQ(gPassDataBlock.view, nullptr);
    Click(kPlnLegend);
    Click(kRteButton);
    Click(kRangeDecrease);
    Click(kChangeover);
    host_.variables = {{kVarSelectedMach, 0.5}};
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 2);
    EXPECT_EQ(gauge_->ImageIndex(kRteLight), 0);
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 4);
    EXPECT_EQ(gauge_->Text(kSpeedWindow), ".50");
    EXPECT_EQ(std::string(gMcp.nd_slots.range.text, 10), Slot("Range=160")) << "the copy follows";
    gauge_->Update();
    EXPECT_EQ(gMcp.nd_settings.range, 160u) << "nothing read back";
    size_t calls_before_kill = fake::Calls().size();
    gauge_->Kill();
    Names at_kill;
    for (size_t i = calls_before_kill; i < fake::Calls().size(); ++i) at_kill.push_back(fake::Calls()[i].name);
    EXPECT_EQ(at_kill, GetParam().calls_at_kill);
    EXPECT_EQ(fake::BlockCount(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, WithoutBlock,
                         testing::Values(FailureCase{"NoHandle", "CreateFileMappingA", {}},
                                         FailureCase{"NoView", "MapViewOfFile", {"CloseHandle"}}),
                         [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(LifecycleTest, NoHandleMeansNoBlockAtAll) {
    fake::FailNext("CreateFileMappingA");
    gauge_->Install();
    EXPECT_EQ(fake::CallNames(), Names{"CreateFileMappingA"});
    EXPECT_EQ(fake::BlockCount(), 0u);
    Click(kRangeIncrease);
    gauge_->Update();
    EXPECT_EQ(fake::CallNames(), Names{"CreateFileMappingA"});
    gauge_->Kill();
}

// Install, a click, an Update and a Kill with each platform call failing in
// turn: the click still changes the setting, Kill leaves nothing held but what
// the platform refused to release, and the next Install has the panel whole:
// its block, its own values published, clicks published and values read back.
TEST_F(LifecycleTest, RecoversFromAFailureOfEachPlatformCall) {
    auto start = [&] {
        fake::Reset();
        gMcp = kMcpStateAtLoad;
    };
    auto run = [&] {
        gauge_->Install();
        Click(kRangeIncrease);
        gauge_->Update();
        EXPECT_EQ(gMcp.nd_settings.range, 640u) << "the click counts whatever failed";
        gauge_->Kill();
    };
    auto check = [&](const fake::Call& failed) {
        fault_loop::ExpectOnlyTheRefusedHeld(failed);
        EXPECT_EQ(gPassDataBlock.handle, nullptr);
        EXPECT_EQ(gPassDataBlock.view, nullptr);

        gauge_->Install();
        EXPECT_EQ(BlockSlot(10) + BlockSlot(20) + BlockSlot(30),
                  Slot("MapMode=0") + Slot("Item=0x1E") + Slot("Range=640"));
        Click(kRangeDecrease);
        EXPECT_EQ(BlockSlot(30), Slot("Range=320"));
        WriteBlockSlot(20, "Item=0x01");
        gauge_->Update();
        EXPECT_EQ(gMcp.nd_settings.overlay_items, 0x01u) << "read back from the block";
        gauge_->Kill();
        fault_loop::ReleaseTheRefused(failed);
        fault_loop::ExpectNothingHeld();
    };
    const fault_loop::Outcome outcome = fault_loop::FailEachCallInTurn(start, run, check);
    EXPECT_FALSE(outcome.failed.empty());
    EXPECT_EQ(outcome.failed, outcome.complete_run) << "each call of the sequence failed once";
    fault_loop::ExpectNothingHeld();
}

}  // namespace
