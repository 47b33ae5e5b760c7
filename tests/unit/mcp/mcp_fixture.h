// The mode control panel's code bound to the recording host with the fake
// platform, starting from the state the module has when it is loaded.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_module.h"
#include "host/simulators/host_model.h"
#include "host/loading/test_host.h"
#include "mcp/elements.h"
#include "mcp/layout.h"
#include "mcp/mouse_areas.h"
#include "mcp/nd_controls.h"
#include "mcp/state.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/resource_table.h"
#include "tools/resgen/bitmap_writer.h"

namespace mcp_test {

using namespace panel;  // the recording host and the host's names

// Element numbers (positions in the root's children list) used by the tests.
enum Element : size_t {
    kCmd = 1,
    kAutothrottle = 2,
    kHdgWindow = 3,
    kAltWindow = 4,
    kSpeedWindow = 5,
    kVertSpdWindow = 6,
    kCrsWindow = 7,
    kHdgHold = 8,
    kAltHold = 9,
    kSpd = 10,
    kMch = 11,
    kVs = 12,
    kApp = 13,
    kNav = 14,
    kBc = 15,
    kToga = 16,
    kYawDamper = 17,
    kLvl = 18,
    kAtt = 19,
    kLoc = 20,
    kMapModeKnob = 21,
    kRteLight = 22,
    kIntLight = 23,
    kVorLight = 24,
    kNdbLight = 25,
    kAptLight = 26,
    kRangeKnob = 27
};

// Mouse records, numbered from 1 as the panel's list is.
enum Record : size_t {
    kSpeedKnobIncrease = 16,
    kSpeedKnobDecrease = 17,
    kChangeover = 18,
    kCmdButton = 23,
    kDisengage = 24,
    kSpdButton = 27,
    kMchButton = 28,
    kMapLegend = 41,
    kVorLegend = 42,
    kPlnLegend = 43,
    kRteButton = 44,
    kIntButton = 45,
    kVorButton = 46,
    kNdbButton = 47,
    kAptButton = 48,
    kRangeIncrease = 49,
    kRangeDecrease = 50
};

class McpTest : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        gMcp = kMcpStateAtLoad;
        face_ = EncodeBitmap(Canvas(kMcpFaceWidth, kMcpFaceHeight));
        resources_[0] = {1000, "BITMAP", face_.data(), static_cast<uint32_t>(face_.size())};
        table_ = {1, resources_};
        gauge_ = host_.Bind(&Linkage, &ImportTable, reinterpret_cast<uintptr_t>(&table_));
        ASSERT_NE(gauge_, nullptr) << host_.error();
    }

    void TearDown() override {
        ClosePassDataBlock();
        fake::Reset();
        gMcp = kMcpStateAtLoad;
    }

    // Clicks a mouse record, numbered from 1.
    void Click(size_t record) { ASSERT_TRUE(gauge_->ClickArea(record - 1)) << "record " << record; }

    std::vector<uint32_t> Events() const {
        std::vector<uint32_t> ids;
        for (const HostEvent& event : host_.events) ids.push_back(event.id);
        return ids;
    }

    // The "NDPassData" fake block's bytes, or null when it does not exist.
    static unsigned char* Block() { return fake::BlockBytes("NDPassData"); }

    // The 10 bytes of the block at offset, as a string (NULs included).
    static std::string BlockSlot(size_t offset) {
        unsigned char* bytes = Block();
        return bytes != nullptr ? std::string(reinterpret_cast<char*>(bytes) + offset, 10) : "<no block>";
    }

    // Writes text into the block at offset as another party would: exactly
    // the given bytes, zero bytes after them up to the slot's end.
    static void WriteBlockSlot(size_t offset, const std::string& text) {
        unsigned char* bytes = Block();
        ASSERT_NE(bytes, nullptr);
        memset(bytes + offset, 0, 10);
        memcpy(bytes + offset, text.data(), text.size() < 10 ? text.size() : 10);
    }

    // A slot text as 10 bytes: the text, then zero bytes.
    static std::string Slot(const std::string& text) {
        std::string slot = text;
        slot.resize(10, '\0');
        return slot;
    }

    std::vector<uint8_t> face_;
    ResourceEntry resources_[1];
    ResourceTable table_;
    TestHost host_;
    std::unique_ptr<LoadedGauge> gauge_;
};

// The panel installed for each test and killed after it.
class InstalledMcpTest : public McpTest {
protected:
    void SetUp() override {
        McpTest::SetUp();
        gauge_->Install();
    }
    void TearDown() override {
        gauge_->Kill();
        McpTest::TearDown();
    }
};

}  // namespace mcp_test
