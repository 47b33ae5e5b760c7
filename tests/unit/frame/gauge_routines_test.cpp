// The seven routines of the frame, driven through the fixture gauge's code
// with the recording host and the fake platform: what the host can do with
// the gauge after each, what it is handed, and the block steps of Install,
// Update and Kill.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_module.h"
#include "host/loading/test_host.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/resource_table.h"
#include "tools/resgen/bitmap_writer.h"

namespace {

using namespace panel;

using Names = std::vector<std::string>;

class GaugeRoutinesTest : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        background_ = EncodeBitmap(Canvas(100, 40));
        entries_[0] = {1000, "BITMAP", background_.data(), static_cast<uint32_t>(background_.size())};
        table_ = {1, entries_};
        gauge_ = host_.Bind(&Linkage, &ImportTable, reinterpret_cast<uintptr_t>(&table_));
        ASSERT_NE(gauge_, nullptr) << host_.error();
        ResetCount();
    }
    // The fixture's count is module-global and outlives Kill, as module state
    // does: every test starts it from 0 the way another party would set it,
    // through the block, and then forgets the calls this made.
    void ResetCount() {
        gauge_->Install();
        memcpy(fake::BlockBytes("FixturePassData"), "Count=0\0\0\0", 10);
        gauge_->Update();
        gauge_->Kill();
        host_.calls.clear();
        fake::Reset();
    }
    void TearDown() override {
        ClosePassDataBlock();
        fake::Reset();
    }
    std::string Slot() const {
        unsigned char* bytes = fake::BlockBytes("FixturePassData");
        return bytes ? std::string(reinterpret_cast<char*>(bytes), 10) : "<no block>";
    }

    std::vector<uint8_t> background_;
    ResourceEntry entries_[1];
    ResourceTable table_;
    TestHost host_;
    std::unique_ptr<LoadedGauge> gauge_;
};

TEST_F(GaugeRoutinesTest, BindingFillsTheImportTable) {
    EXPECT_EQ(Linkage.module_id, 0x13u);
    EXPECT_EQ(Linkage.gauges[0], &gGaugeHeader);
    EXPECT_EQ(Linkage.gauges[1], nullptr);
    EXPECT_EQ(ImportTable.entries[0].id, 0x0Fu);
    EXPECT_NE(ImportTable.entries[0].services, nullptr);
    EXPECT_EQ(ImportTable.entries[1].id, 0u);
    EXPECT_EQ(ImportTable.entries[1].services, nullptr);
    EXPECT_EQ(gGaugeHeader.version, 610);
}

// Module init and deinit do nothing, whenever a host calls them: no host or
// platform call, the block and the module's state stay as they were, and the
// gauge goes on taking clicks.
TEST_F(GaugeRoutinesTest, ModuleInitAndDeinitDoNothingWheneverCalled) {
    ASSERT_NE(Linkage.module_init, nullptr);
    ASSERT_NE(Linkage.module_deinit, nullptr);
    auto init_and_deinit_change_nothing = [&] {
        const size_t host_calls = host_.calls.size();
        const size_t platform_calls = fake::Calls().size();
        const PassDataBlock block = gPassDataBlock;
        const std::string slot = Slot();
        Linkage.module_init();
        Linkage.module_deinit();
        EXPECT_EQ(host_.calls.size(), host_calls);
        EXPECT_EQ(fake::Calls().size(), platform_calls);
        EXPECT_EQ(gPassDataBlock.handle, block.handle);
        EXPECT_EQ(gPassDataBlock.view, block.view);
        EXPECT_EQ(Slot(), slot);
    };
    init_and_deinit_change_nothing();  // before Install
    gauge_->Install();
    ASSERT_TRUE(gauge_->ClickArea(1));
    init_and_deinit_change_nothing();  // installed, count 1
    ASSERT_TRUE(gauge_->ClickArea(1)) << "the areas stay registered";
    EXPECT_EQ(Slot(), std::string("Count=2\0\0\0", 10));
    gauge_->Kill();
    init_and_deinit_change_nothing();  // killed
    gauge_->Install();
    EXPECT_EQ(Slot(), std::string("Count=2\0\0\0", 10)) << "the module's count outlived them";
    gauge_->Kill();
}

// What the host can do with the gauge: between Install and Kill its areas
// (over the background's size) take clicks and its readout has a buffer that
// Update fills; before Install and after Kill neither.
TEST_F(GaugeRoutinesTest, TheGaugeIsInstalledOnlyBetweenInstallAndKill) {
    host_.variables[201] = 5;
    EXPECT_EQ(gauge_->ClickPoint(15, 25), -1) << "not installed";

    gauge_->Install();
    EXPECT_EQ(gauge_->background_size().width, 100);
    EXPECT_EQ(gauge_->background_size().height, 40);
    EXPECT_EQ(gauge_->Text(1), "") << "nothing shown before the first Update";
    EXPECT_EQ(gauge_->ClickPoint(15, 25), 1);
    EXPECT_EQ(Slot(), std::string("Count=1\0\0\0", 10));
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(1), "6");
    host_.variables[201] = 7;
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(1), "8");

    gauge_->Kill();
    EXPECT_EQ(gauge_->ClickPoint(15, 25), -1) << "killed";
    EXPECT_EQ(gauge_->Text(1), "") << "the host took the readout's buffer back";
    EXPECT_EQ(fake::BlockCount(), 0u);
}

struct PassThroughCase {
    const char* name;
    void (*routine)(LoadedGauge&);
    const char* service;  // what the host is asked to do with the gauge's elements
    uint64_t value;       // the phase, for Generate
};

void PrintTo(const PassThroughCase& c, std::ostream* out) { *out << c.name; }

class PassThroughRoutine : public GaugeRoutinesTest, public testing::WithParamInterface<PassThroughCase> {};

// Query, Initialize, Generate and Draw ask the host to act on this gauge's
// elements, once, with the phase as given, and touch neither the platform nor
// the module's state: an installed gauge keeps its block, count and clicks.
TEST_P(PassThroughRoutine, AsksTheHostOnceForThisGaugeAndChangesNothingElse) {
    gauge_->Install();
    ASSERT_TRUE(gauge_->ClickArea(1));
    const size_t host_calls = host_.calls.size();
    const size_t platform_calls = fake::Calls().size();
    GetParam().routine(*gauge_);
    ASSERT_EQ(host_.calls.size(), host_calls + 1);
    const ServiceCall& call = host_.calls.back();
    EXPECT_EQ(call.name, GetParam().service);
    EXPECT_EQ(call.first, gauge_->root());
    EXPECT_EQ(call.value, GetParam().value);
    EXPECT_EQ(fake::Calls().size(), platform_calls);
    EXPECT_EQ(Slot(), std::string("Count=1\0\0\0", 10));
    EXPECT_EQ(gauge_->ClickPoint(15, 25), 1);
    EXPECT_EQ(Slot(), std::string("Count=2\0\0\0", 10));
    gauge_->Kill();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Routines, PassThroughRoutine,
    testing::Values(PassThroughCase{"Query", [](LoadedGauge& g) { g.Query(); }, "QueryElements", 0},
                    PassThroughCase{"Initialize", [](LoadedGauge& g) { g.Initialize(); }, "InitializeElements", 0},
                    PassThroughCase{"Generate", [](LoadedGauge& g) { g.Generate(0xDEADBEEF); }, "GenerateElements",
                                    0xDEADBEEF},
                    PassThroughCase{"Draw", [](LoadedGauge& g) { g.Draw(); }, "PlotElements", 0}),
    [](const testing::TestParamInfo<PassThroughCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(GaugeRoutinesTest, InstallHandsOverRootResourceHandleAndBackgroundSize) {
    gauge_->Install();
    const ServiceCall& install = host_.calls[0];
    EXPECT_EQ(install.first, gauge_->root());
    EXPECT_EQ(install.value, reinterpret_cast<uintptr_t>(&table_));
    const ServiceCall& areas = host_.calls[1];
    EXPECT_EQ(areas.first, kGaugeModule.mouse_areas);
    EXPECT_EQ(areas.second, &gGaugeHeader);
    EXPECT_EQ(areas.size.width, 100);
    EXPECT_EQ(areas.size.height, 40);
    EXPECT_EQ(host_.calls[2].first, kGaugeModule.mouse_areas);
}

TEST_F(GaugeRoutinesTest, InstallOpensTheBlockAfterTheHostCallsAndPublishes) {
    gauge_->Install();
    EXPECT_EQ(fake::CallNames(), (Names{"CreateFileMappingA", "MapViewOfFile"}));
    EXPECT_EQ(fake::Calls()[0].args[4], 20u);
    EXPECT_EQ(Slot(), std::string("Count=0\0\0\0", 10));
}

TEST_F(GaugeRoutinesTest, KillClosesTheBlockAndReleasesIt) {
    gauge_->Install();
    gauge_->Kill();
    EXPECT_EQ(fake::CallNames(), (Names{"CreateFileMappingA", "MapViewOfFile", "UnmapViewOfFile", "CloseHandle"}));
    EXPECT_EQ(fake::BlockCount(), 0u);
    EXPECT_EQ(gPassDataBlock.handle, nullptr);
}

TEST_F(GaugeRoutinesTest, ValueWrittenByAnotherPartyReachesTheCallbackOneUpdateLater) {
    gauge_->Install();
    memcpy(fake::BlockBytes("FixturePassData"), "Count=41\0", 10);
    host_.variables[201] = 1;
    gauge_->Update();  // the callback still sees the old count; then the slot is read back
    EXPECT_EQ(gauge_->Text(1), "1");
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(1), "42");
}

// A text read before and written again by another party after a handler
// changed the value is read again: the value goes back to what it says.
TEST_F(GaugeRoutinesTest, TheTextReadBeforeIsReadAgainOnceAHandlerChangedTheValue) {
    gauge_->Install();
    unsigned char* block = fake::BlockBytes("FixturePassData");
    memcpy(block, "Count=41\0", 10);
    gauge_->Update();
    gauge_->Update();  // the same text, read or not: 41 either way
    EXPECT_EQ(gauge_->Text(1), "41");
    gauge_->ClickArea(1);
    EXPECT_EQ(Slot(), std::string("Count=42\0\0", 10));
    memcpy(block, "Count=41\0", 10);
    gauge_->Update();
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(1), "41");
    gauge_->Kill();
}

TEST_F(GaugeRoutinesTest, ReinstallPublishesTheModulesValuesIntoANewBlock) {
    gauge_->Install();
    gauge_->ClickArea(1);
    EXPECT_EQ(Slot(), std::string("Count=1\0\0\0", 10));
    gauge_->Kill();
    gauge_->ClickArea(1);  // not registered: no click reaches the module
    EXPECT_EQ(fake::BlockCount(), 0u);

    gauge_->Install();
    EXPECT_EQ(Slot(), std::string("Count=1\0\0\0", 10));
    EXPECT_NE(gPassDataBlock.view, nullptr);
    gauge_->Kill();
}

TEST_F(GaugeRoutinesTest, GaugeWithoutABlockInstallsUpdatesDrawsAndKills) {
    fake::FailNext("CreateFileMappingA");
    gauge_->Install();
    gauge_->ClickArea(1);  // the handler changes the value, publishes nothing
    host_.variables[201] = 10;
    gauge_->Update();
    gauge_->Draw();
    EXPECT_EQ(gauge_->Text(1), "11");
    gauge_->Kill();
    EXPECT_EQ(fake::CallNames(), Names{"CreateFileMappingA"});
    EXPECT_EQ(fake::BlockCount(), 0u);
}

TEST_F(GaugeRoutinesTest, ModuleEntryKeepsTheInstanceOnEveryCallAndReturnsOne) {
    int first = 0, second = 0;
    EXPECT_EQ(ModuleEntry(&first, 1), 1);
    EXPECT_EQ(ModuleInstanceHandle(), &first);
    EXPECT_EQ(ModuleEntry(&second, 0), 1);
    EXPECT_EQ(ModuleInstanceHandle(), &second);
}

}  // namespace
