// The seven routines of the frame, driven through the fixture gauge's code
// with the recording host and the fake platform: the host calls each makes,
// in order, and the block steps of Install, Update and Kill.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_module.h"
#include "host/test_host.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/resource_table.h"
#include "tools/resgen/bitmap_writer.h"

namespace {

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
    // Service calls made by fn, by name.
    template <typename Fn>
    Names HostCallsOf(Fn fn) {
        size_t from = host_.calls.size();
        fn();
        Names names;
        for (size_t i = from; i < host_.calls.size(); ++i) names.push_back(host_.calls[i].name);
        return names;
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
    EXPECT_EQ(Linkage.module_init, Linkage.module_deinit);
    EXPECT_EQ(ImportTable.entries[0].id, 0x0Fu);
    EXPECT_NE(ImportTable.entries[0].services, nullptr);
    EXPECT_EQ(ImportTable.entries[1].id, 0u);
    EXPECT_EQ(ImportTable.entries[1].services, nullptr);
    EXPECT_EQ(gGaugeHeader.version, 610);
}

TEST_F(GaugeRoutinesTest, EachRoutineMakesItsHostCallsInOrder) {
    EXPECT_EQ(HostCallsOf([&] { gauge_->Query(); }), Names{"QueryElements"});
    EXPECT_EQ(HostCallsOf([&] { gauge_->Install(); }),
              (Names{"InstallElements", "InstallMouseAreas", "RegisterMouseAreas"}));
    EXPECT_EQ(HostCallsOf([&] { gauge_->Initialize(); }), Names{"InitializeElements"});
    EXPECT_EQ(HostCallsOf([&] { gauge_->Update(); }), Names{"UpdateElements"});
    EXPECT_EQ(HostCallsOf([&] { gauge_->Generate(0xDEADBEEF); }), Names{"GenerateElements"});
    EXPECT_EQ(host_.calls.back().value, 0xDEADBEEFu);  // phase passed on unchanged
    EXPECT_EQ(HostCallsOf([&] { gauge_->Draw(); }), Names{"PlotElements"});
    EXPECT_EQ(HostCallsOf([&] { gauge_->Kill(); }), (Names{"UnregisterMouseAreas", "KillElements"}));
}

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
