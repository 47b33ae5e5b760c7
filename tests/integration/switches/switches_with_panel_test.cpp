// The switch modules loaded together with the mode control panel: the panel
// and the ND switch share "NDPassData", each writing only its own slots.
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

// The panel's three slots fill bytes 10 to 39 of the 60-byte block, between the switch's slot 0
// and the 20 reserved bytes.
const std::string kPanelSlots = SlotText("MapMode=0") + SlotText("Item=0x1E") + SlotText("Range=320");

class SwitchesWithPanelTest : public testing::Test {
protected:
    std::unique_ptr<LoadedGauge> Load(const char* gauge_name) {
        auto gauge = host_.Load(TestHost::ModulePath(gauge_name));
        EXPECT_NE(gauge, nullptr) << host_.error();
        return gauge;
    }
    TestHost host_;
};

TEST_F(SwitchesWithPanelTest, NdSwitchFirstThenPanelShareTheBlockUndisturbed) {
    auto nd = Load("TLX-M410-NDSW-2K-v1s");
    auto panel = Load("TLX-M410-MCP-v3s");
    ASSERT_TRUE(nd && panel);
    nd->Install();
    {
        // This view closes at the end of the scope, before the panel is installed; a fresh view is
        // opened afterwards.
        NamedBlock block("NDPassData", 60);
        EXPECT_EQ(block.Slot(0), SlotText("NDMode=1"));
        EXPECT_EQ(block.Bytes(10, 50), std::string(50, '\0'));
    }
    panel->Install();
    NamedBlock block("NDPassData", 60);
    EXPECT_EQ(block.Slot(0), SlotText("NDMode=1")) << "the panel leaves the switch's slot alone";
    EXPECT_EQ(block.Bytes(10, 30), kPanelSlots);
    EXPECT_EQ(block.Bytes(40, 20), std::string(20, '\0')) << "reserved bytes";

    nd->ClickArea(kTop);
    // The panel updates between the click and the switch's update, so the check also shows that a
    // panel update does not put slot 0 back.
    panel->Update();
    nd->Update();
    EXPECT_EQ(block.Slot(0), SlotText("NDMode=0"));
    EXPECT_EQ(block.Bytes(10, 30), kPanelSlots) << "the switch leaves the panel's slots alone";
    // The image index is checked only after a second switch update.
    nd->Update();
    EXPECT_EQ(nd->ImageIndex(0), 1);

    // The panel goes; its slots keep their last texts and the switch reads on.
    panel->Kill();
    EXPECT_EQ(block.Bytes(10, 30), kPanelSlots);
    // The test writes the slot as an outside party would; after two updates the switch is back at
    // image 0 for mode 1.
    block.Write(0, "NDMode=1");
    nd->Update();
    nd->Update();
    EXPECT_EQ(nd->ImageIndex(0), 0);
    nd->Kill();
}

TEST_F(SwitchesWithPanelTest, PanelFirstThenNdSwitch) {
    auto panel = Load("TLX-M410-MCP-v3s");
    auto nd = Load("TLX-M410-NDSW-2K-v1s");
    ASSERT_TRUE(nd && panel);
    panel->Install();
    // Installed second, the switch still publishes NDMode=1 in slot 0 and leaves the panel's slots
    // untouched.
    nd->Install();
    NamedBlock block("NDPassData", 60);
    EXPECT_EQ(block.Slot(0), SlotText("NDMode=1"));
    EXPECT_EQ(block.Bytes(10, 30), kPanelSlots);
    // After left and then top, the slot holds the mode of the last click, 0.
    nd->ClickArea(kLeft);
    nd->ClickArea(kTop);
    panel->Update();
    EXPECT_EQ(block.Slot(0), SlotText("NDMode=0"));
    EXPECT_EQ(block.Bytes(10, 30), kPanelSlots);
    nd->Kill();
    panel->Kill();
}

TEST_F(SwitchesWithPanelTest, AllFourModulesRunTogether) {
    auto panel = Load("TLX-M410-MCP-v3s");
    auto nd = Load("TLX-M410-NDSW-2K-v1s");
    auto eng = Load("TLX-M410-ENSW-2K-v1s");
    auto pfd = Load("TLX-M410-FDSW-2K-v1s");
    ASSERT_TRUE(panel && nd && eng && pfd);
    for (LoadedGauge* gauge : {panel.get(), nd.get(), eng.get(), pfd.get()}) {
        gauge->Install();
        gauge->Initialize();
    }
    nd->ClickArea(kTop);
    eng->ClickArea(kRight);
    pfd->ClickArea(kTop);
    // Three frames of update, generate and draw for every module in turn, after which the blocks
    // and image indexes are checked.
    for (int frame = 0; frame < 3; ++frame)
        for (LoadedGauge* gauge : {panel.get(), nd.get(), eng.get(), pfd.get()}) {
            gauge->Update();
            gauge->Generate(0);
            gauge->Draw();
        }
    NamedBlock nd_block("NDPassData", 60), eng_block("ENGPassData", 20), pfd_block("PassData", 20);
    EXPECT_EQ(nd_block.Slot(0), SlotText("NDMode=0"));
    EXPECT_EQ(nd_block.Bytes(10, 30), kPanelSlots);
    EXPECT_EQ(eng_block.Slot(0), SlotText("ENMode=2"));
    EXPECT_EQ(pfd_block.Slot(0), SlotText("FDMode=1"));
    EXPECT_EQ(nd->ImageIndex(0), 1);
    EXPECT_EQ(eng->ImageIndex(0), 2);
    EXPECT_EQ(pfd->ImageIndex(0), 1);
    for (LoadedGauge* gauge : {panel.get(), nd.get(), eng.get(), pfd.get()}) gauge->Kill();
}

}  // namespace
