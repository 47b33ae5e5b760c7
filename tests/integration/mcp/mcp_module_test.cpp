// The mode control panel as the host loads it: the built module with its own
// resources, driven through its mouse areas, publishing into the real
// "NDPassData" block that this process and a forked one read as the
// navigation display would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/simulators/host_model.h"
#include "host/loading/test_host.h"
#include "platform/shared_memory.h"

namespace {

using namespace panel;

constexpr char kBlock[] = "NDPassData";
constexpr size_t kBlockSize = 60;

// Element numbers and mouse records (from 1) used here.
constexpr size_t kSpeedWindow = 5, kHdgWindow = 3, kNavLight = 14, kLocLight = 20, kMapModeKnob = 21, kRteLight = 22,
                 kRangeKnob = 27;

std::string Slot(const std::string& text) {
    std::string slot = text;
    slot.resize(10, '\0');
    return slot;
}

const std::string kSlotsAtLoad = Slot("MapMode=0") + Slot("Item=0x1E") + Slot("Range=320");

// "NDPassData" held by this process, as a display gauge holds it.
class OtherParty {
public:
    OtherParty() {
        handle_ = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, kBlockSize, kBlock);
        if (handle_ != nullptr) view_ = static_cast<char*>(PlatformMapViewOfFile(handle_, kFileMapAllAccess, 0, 0, 0));
    }
    ~OtherParty() {
        if (view_ != nullptr) PlatformUnmapViewOfFile(view_);
        if (handle_ != nullptr) PlatformCloseHandle(handle_);
    }
    bool ok() const { return view_ != nullptr; }
    std::string Bytes(size_t offset, size_t count) const { return std::string(view_ + offset, count); }
    void Write(size_t offset, const std::string& text) { memcpy(view_ + offset, Slot(text).data(), 10); }

private:
    PlatformHandle handle_ = nullptr;
    char* view_ = nullptr;
};

bool BlockExists() {
    int fd = shm_open("/NDPassData", O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

class McpModuleTest : public testing::Test {
protected:
    void SetUp() override {
        gauge_ = host_.Load(TestHost::ModulePath("TLX-M410-MCP-v3s"), /*private_copy=*/true);
        ASSERT_NE(gauge_, nullptr) << host_.error();
    }
    // Clicks the middle of mouse record `record` (from 1) as the pointer would.
    void ClickRecord(size_t record) {
        const MouseArea& area = gauge_->mouse_areas()[record - 1];
        ASSERT_EQ(gauge_->ClickPoint(area.x + area.width / 2, area.y + area.height / 2), static_cast<int>(record - 1));
    }
    std::vector<uint32_t> Events() const {
        std::vector<uint32_t> ids;
        for (const HostEvent& event : host_.events) ids.push_back(event.id);
        return ids;
    }

    TestHost host_;
    std::unique_ptr<LoadedGauge> gauge_;
};

TEST_F(McpModuleTest, InstalledAloneItCreatesTheBlockWithItsThreeSlots) {
    ASSERT_FALSE(BlockExists()) << "another holder of NDPassData is running";
    gauge_->Install();
    bool sized = false;
    for (const ServiceCall& call : host_.calls)
        if (call.name == "InstallMouseAreas") sized = call.size.width == 594 && call.size.height == 96;
    EXPECT_TRUE(sized) << "the face bitmap from the module's resources is 594 x 96";
    OtherParty display;
    ASSERT_TRUE(display.ok());
    EXPECT_EQ(display.Bytes(0, 10), std::string(10, '\0'));
    EXPECT_EQ(display.Bytes(10, 30), kSlotsAtLoad);
    EXPECT_EQ(display.Bytes(40, 20), std::string(20, '\0'));
    gauge_->Kill();
}

TEST_F(McpModuleTest, ClicksReachTheHostAndTheBlock) {
    gauge_->Install();
    OtherParty display;
    ASSERT_TRUE(display.ok());
    ClickRecord(49);  // range knob, right part
    ClickRecord(43);  // PLN legend
    ClickRecord(44);  // RTE button
    EXPECT_EQ(display.Bytes(10, 30), Slot("MapMode=2") + Slot("Item=0x1F") + Slot("Range=640"));
    ClickRecord(28);  // MCH
    ClickRecord(16);  // speed knob, right half
    ClickRecord(24);  // DISENGAGE
    ClickRecord(25);  // HDG HOLD: the host sends it
    EXPECT_EQ(Events(), (std::vector<uint32_t>{kEventMch, kEventMachIncrease, kEventAutopilotDisengage,
                                               kEventAutopilotModesOff, kEventAutothrottleModesOff, kEventHdgHold}));

    host_.variables = {
        {kVarSelectedHeading, 359.5}, {kVarSelectedMach, 0.785}, {kVarNav, 1.0}, {kVarLoc, 1.0}, {kVarLvl, 1.0}};
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(kHdgWindow), "360");
    EXPECT_EQ(gauge_->Text(kSpeedWindow), ".79");
    EXPECT_EQ(gauge_->ImageIndex(kMapModeKnob), 2);
    EXPECT_EQ(gauge_->ImageIndex(kRteLight), 0);
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 6);
    EXPECT_EQ(gauge_->ImageIndex(kNavLight), 0) << "LVL reaches NAV one pass later";
    EXPECT_EQ(gauge_->ImageIndex(kLocLight), 2);
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNavLight), 2);
    gauge_->Kill();
}

// A second process opens the block by name, finds the panel's slots, and
// writes a range that the panel takes over.
TEST_F(McpModuleTest, AnotherProcessReadsAndWritesTheSlots) {
    gauge_->Install();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        {
            OtherParty display;
            if (!display.ok()) {
                status = 2;
            } else if (display.Bytes(10, 30) != kSlotsAtLoad || display.Bytes(0, 10) != std::string(10, '\0')) {
                status = 3;
            } else {
                display.Write(30, "Range=080");
            }
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no block, 3: wrong slot texts";
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 5) << "read back at the end of this Update";
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kRangeKnob), 3);
    ClickRecord(50);  // range knob, left part: 80 halves to 40
    OtherParty display;
    EXPECT_EQ(display.Bytes(30, 10), Slot("Range=040"));
    gauge_->Kill();
}

TEST_F(McpModuleTest, KilledPanelLeavesItsSlotsWhileOthersHoldTheBlock) {
    gauge_->Install();
    ClickRecord(50);  // 320 -> 160
    {
        OtherParty display;
        gauge_->Kill();
        EXPECT_EQ(display.Bytes(10, 30), Slot("MapMode=0") + Slot("Item=0x1E") + Slot("Range=160"));
    }
    ASSERT_FALSE(BlockExists()) << "gone with its last holder";
    gauge_->Install();  // a new zero-filled block, holding the panel's current values
    OtherParty display;
    EXPECT_EQ(display.Bytes(0, 10), std::string(10, '\0'));
    EXPECT_EQ(display.Bytes(10, 30), Slot("MapMode=0") + Slot("Item=0x1E") + Slot("Range=160"));
    EXPECT_EQ(display.Bytes(40, 20), std::string(20, '\0'));
    gauge_->Kill();
}

}  // namespace
