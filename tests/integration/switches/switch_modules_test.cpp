// The three switch modules built as real shared objects, loaded together by
// the test host: each publishes in its own named block, keeps its own state,
// and takes what another party writes into its slot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/loading/test_host.h"
#include "tests/integration/switches/named_block.h"

namespace {

using namespace panel;

enum Area {
    kLeft = 1,
    kTop = 2,
    kRight = 3
};

class SwitchModulesTest : public testing::Test {
protected:
    void SetUp() override {
        nd_ = Load("TLX-M410-NDSW-2K-v1s");
        eng_ = Load("TLX-M410-ENSW-2K-v1s");
        pfd_ = Load("TLX-M410-FDSW-2K-v1s");
        // Asserting in SetUp ends the test before its body runs if any module failed to load, so
        // every test body may dereference all three pointers.
        ASSERT_TRUE(nd_ && eng_ && pfd_);
    }
    std::unique_ptr<LoadedGauge> Load(const char* gauge_name) {
        auto gauge = host_.Load(TestHost::ModulePath(gauge_name));
        // The host's error is recorded as a failure, but a null pointer is still returned; the
        // ASSERT in SetUp then stops the test.
        EXPECT_NE(gauge, nullptr) << host_.error();
        return gauge;
    }
    void InstallAll() {
        for (LoadedGauge* gauge : {nd_.get(), eng_.get(), pfd_.get()}) gauge->Install();
    }
    void UpdateAll() {
        for (LoadedGauge* gauge : {nd_.get(), eng_.get(), pfd_.get()}) gauge->Update();
    }
    void KillAll() {
        for (LoadedGauge* gauge : {nd_.get(), eng_.get(), pfd_.get()}) gauge->Kill();
    }
    static double KnobCallback(LoadedGauge& gauge) {
        // The gauge's first child is taken as the knob element; at() throws if the gauge has no
        // children.
        auto* knob = reinterpret_cast<IconElement*>(gauge.children().at(0));
        // The value comes straight from the element's callback on its own source, without updating
        // or drawing the gauge.
        return knob->callback(&knob->source);
    }

    TestHost host_;
    std::unique_ptr<LoadedGauge> nd_, eng_, pfd_;
};

TEST_F(SwitchModulesTest, EachSwitchPublishesInItsOwnBlockAndTurnsOnItsOwnClicks) {
    InstallAll();
    NamedBlock nd("NDPassData", 60), eng("ENGPassData", 20), pfd("PassData", 20);
    ASSERT_TRUE(nd.ok() && eng.ok() && pfd.ok());
    EXPECT_EQ(nd.Slot(0), SlotText("NDMode=1"));
    // Slot 0 is bytes 0 to 9, so bytes 10 to 59 are the rest of the 60-byte ND block, still all
    // zero when the switch is installed alone.
    EXPECT_EQ(nd.Bytes(10, 50), std::string(50, '\0')) << "the panel's slots and the reserved bytes untouched";
    EXPECT_EQ(eng.Slot(0), SlotText("ENMode=0"));
    EXPECT_EQ(pfd.Slot(0), SlotText("FDMode=0"));
    UpdateAll();
    for (LoadedGauge* gauge : {nd_.get(), eng_.get(), pfd_.get()}) EXPECT_EQ(gauge->ImageIndex(0), 0);

    EXPECT_TRUE(nd_->ClickArea(kTop));
    EXPECT_TRUE(eng_->ClickArea(kRight));
    // The point 50,20 of the FD switch lies in its top area, so ClickPoint reports area 2.
    EXPECT_EQ(pfd_->ClickPoint(50, 20), kTop);
    EXPECT_EQ(nd.Slot(0), SlotText("NDMode=0"));
    EXPECT_EQ(eng.Slot(0), SlotText("ENMode=2"));
    EXPECT_EQ(pfd.Slot(0), SlotText("FDMode=1"));
    UpdateAll();
    // The ND switch shows image 1 for mode 0 and image 0 for its starting mode 1; the engine and
    // FD switches use their mode number as the image index.
    EXPECT_EQ(nd_->ImageIndex(0), 1) << "image 2003";
    EXPECT_EQ(eng_->ImageIndex(0), 2) << "image 2006";
    EXPECT_EQ(pfd_->ImageIndex(0), 1) << "image 2003";

    EXPECT_TRUE(eng_->ClickArea(kLeft));
    UpdateAll();
    EXPECT_EQ(eng.Slot(0), SlotText("ENMode=0"));
    EXPECT_EQ(eng_->ImageIndex(0), 0);
    EXPECT_EQ(nd_->ImageIndex(0), 1) << "the other switches keep their positions";
    EXPECT_EQ(pfd_->ImageIndex(0), 1);
    KillAll();
}

TEST_F(SwitchModulesTest, ValuesWrittenByADisplayGaugeBecomeTheSwitchesValues) {
    InstallAll();
    NamedBlock nd("NDPassData", 60), eng("ENGPassData", 20), pfd("PassData", 20);
    nd.Write(0, "NDMode=7");
    eng.Write(0, "ENMode=-1");
    pfd.Write(0, "FDMode=1");
    UpdateAll();  // read back
    EXPECT_EQ(KnobCallback(*nd_), 0.0) << "the ND knob shows the left image for anything but 0";
    EXPECT_EQ(KnobCallback(*eng_), 4294967295.0) << "-1 taken as an unsigned index";
    EXPECT_EQ(KnobCallback(*pfd_), 1.0);
    nd.Write(0, "NDMode=0");
    eng.Write(0, "ENMode=2");
    UpdateAll();
    // A value written from outside is checked in the image only after a second update, while after
    // a click one update was enough.
    UpdateAll();
    EXPECT_EQ(nd_->ImageIndex(0), 1);
    EXPECT_EQ(eng_->ImageIndex(0), 2);
    EXPECT_EQ(pfd_->ImageIndex(0), 1);
    KillAll();
}

TEST_F(SwitchModulesTest, AfterEveryHolderLetGoInstallPublishesTheLastPositions) {
    InstallAll();
    nd_->ClickArea(kTop);
    pfd_->ClickArea(kRight);
    KillAll();
    InstallAll();
    // The blocks are opened only after the modules are installed again, so no view held by the
    // test kept them through the kill; the positions survive in the modules, which stayed loaded.
    NamedBlock nd("NDPassData", 60), eng("ENGPassData", 20), pfd("PassData", 20);
    EXPECT_EQ(nd.Slot(0), SlotText("NDMode=0"));
    EXPECT_EQ(eng.Slot(0), SlotText("ENMode=0"));
    // FD was clicked right (mode 2); the engine switch was never clicked and is back at 0.
    EXPECT_EQ(pfd.Slot(0), SlotText("FDMode=2"));
    KillAll();
}

}  // namespace
