// The web view's session with the real gauge modules: the names it gives the
// areas (the default panel names every click area, and a panel file's names
// are checked against the areas the running gauges register), the frames it
// keeps at several scales, the blocks it reads through views it holds, and
// the sounds: each switch's click, heard through the modules' sound backend.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "host/panel/blocks.h"
#include "platform/shared_memory.h"
#include "switches/resources/click_sound.h"
#include "web/api/api.h"
#include "web/session/host_session.h"
#include "web/session/session_runner.h"

namespace panel::web {
namespace {

constexpr const char* kMcp = "TLX-M410-MCP-v3s";
constexpr const char* kNdSwitch = "TLX-M410-NDSW-2K-v1s";

TEST(HostSessionNames, TheDefaultPanelNamesEveryAreaOnceAndDistinctly) {
    testing::internal::CaptureStderr();
    std::string error;
    std::unique_ptr<HostSession> session = HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
    const std::string reported = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(session) << error;
    EXPECT_EQ(reported, "") << "every name line finds an area of its own";
    SessionRunner runner(std::move(session));
    std::map<std::string, std::string> seen;  // name -> the gauge and area that has it
    size_t areas = 0;
    for (const GaugeLayout& gauge : runner.Layout().gauges) {
        for (const AreaLayout& area : gauge.areas) {
            ++areas;
            const std::string which = gauge.name + " area " + std::to_string(area.info.area);
            EXPECT_NE(area.info.name, "") << which;
            EXPECT_EQ(area.info.name.find(" area "), std::string::npos) << which << " has no name of its own";
            auto [first, added] = seen.emplace(area.info.name, which);
            EXPECT_TRUE(added) << which << " and " << first->second << " are both called " << area.info.name;
        }
    }
    // The mode control panel's 37 click areas and 6 help boxes, and the
    // positions of the three switches.
    EXPECT_EQ(areas, 37u + 6u + 2u + 3u + 3u);
}

// The switches carry their click as WAVE resource 3001, and the session
// hears each click their sound backend starts (OpenAL Soft's null output
// here); the mode control panel plays nothing.
TEST(HostSessionSounds, EachSwitchClickIsHeardAsItsModulesWaveResource) {
    std::string error;
    std::unique_ptr<HostSession> session = HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
    ASSERT_TRUE(session) << error;
    const std::vector<uint8_t> click = ClickWave();
    size_t nd = 0;
    const std::vector<GaugePlacement> gauges = session->Gauges();
    for (size_t i = 0; i < gauges.size(); ++i) {
        const GaugePlacement& gauge = gauges[i];
        if (gauge.name == kNdSwitch) nd = i;
        if (gauge.name == kMcp) {
            EXPECT_TRUE(gauge.sounds.empty());
            continue;
        }
        ASSERT_EQ(gauge.sounds.size(), 1u) << gauge.name;
        EXPECT_EQ(gauge.sounds[0].id, 3001u);
        EXPECT_EQ(*gauge.sounds[0].wave, std::string(click.begin(), click.end())) << gauge.name;
    }
    // HDG HOLD: no sound. The ND switch's top position, then its left: each
    // a click, also where the first, which opens the sound device, is slow
    // (both areas repeat while held).
    session->Click(0, 285, 78);
    session->Click(nd, 51, 22);
    session->Click(nd, 23, 35);
    EXPECT_EQ(session->SoundsAfter(0), (std::vector<PlayedSound>{{1, kNdSwitch, 3001}, {2, kNdSwitch, 3001}}));
    EXPECT_EQ(session->SoundsAfter(1), (std::vector<PlayedSound>{{2, kNdSwitch, 3001}}));
    session->Close();
}

// The API takes the gauges' short names, and names the panel's gauges when
// it finds none by the name given.
TEST(HostSessionApi, GaugesGoByTheirShortNamesTooAndAnUnknownNameListsThem) {
    std::string error;
    std::unique_ptr<HostSession> session = HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
    ASSERT_TRUE(session) << error;
    SessionRunner runner(std::move(session));
    runner.Start();
    const auto click = [&](const std::string& gauge) {
        return HandleApiRequest(
            {"POST", "/api/click", {}, "application/json", R"({"gauge": ")" + gauge + R"(", "x": 51, "y": 22})"},
            runner);
    };
    EXPECT_EQ(click("NDSW").status, 200);
    EXPECT_EQ(runner.Latest()->blocks[0].bytes[0], 'N');
    EXPECT_EQ(SlotText(runner.Latest()->blocks[0].bytes, 0), "NDMode=0") << "the ND switch's top position";
    const ApiResponse unknown = click("NDS");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_NE(
        unknown.body.find("unknown gauge \\\"NDS\\\" (the panel's gauges: TLX-M410-MCP-v3s (MCP), "
                          "TLX-M410-NDSW-2K-v1s (NDSW), TLX-M410-ENSW-2K-v1s (ENSW), TLX-M410-FDSW-2K-v1s (FDSW))"),
        std::string::npos)
        << unknown.body;
    runner.Stop();
}

class NamedPanel : public testing::Test {
protected:
    // Opens a panel of the mode control panel alone with these name lines;
    // what was reported goes to reported_.
    std::unique_ptr<HostSession> Open(const std::string& names) {
        const auto dir = std::filesystem::temp_directory_path() / ("host-session-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path_ = (dir / "named.panel").string();
        std::ofstream(path_) << "gauge " << kMcp << " 0 0\n" << names;
        testing::internal::CaptureStderr();
        std::string error;
        std::unique_ptr<HostSession> session = HostSession::Open(path_, GAUGE_MODULE_DIR, &error);
        reported_ = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(session) << error;
        return session;
    }
    void TearDown() override { std::filesystem::remove_all(std::filesystem::path(path_).parent_path()); }

    std::string path_;
    std::string reported_;
};

TEST_F(NamedPanel, NamesTheAreaAClickReachesAndReportsNamesThatFindNoneOrRepeatOne) {
    std::unique_ptr<HostSession> session = Open(
        "name TLX-M410-MCP-v3s 285 78 Heading hold\n"        // line 2: HDG HOLD, area 24
        "name TLX-M410-MCP-v3s 264 2 The HDG window\n"       // line 3: a help box, no click area
        "name TLX-M410-MCP-v3s 10 92 Nothing\n"              // line 4: no area at all
        "name TLX-M410-MCP-v3s 290 80 Heading hold again\n"  // line 5: HDG HOLD once more
        "name TLX-M410-MCP-v3s 184 50 Changeover\n");        // line 6: the IAS/MCH changeover
    ASSERT_TRUE(session);
    const std::string where = "panel_web: " + path_ + " line ";
    EXPECT_EQ(reported_, where + "3: no click area of TLX-M410-MCP-v3s at 264 2 to name\n" + where +
                             "4: no click area of TLX-M410-MCP-v3s at 10 92 to name\n" + where +
                             "5: the area of TLX-M410-MCP-v3s at 290 80 is named on line 2 already\n");
    const struct {
        int32_t x, y;
        const char* name;
        bool repeat;
    } rows[] = {
        {272, 65, "Heading hold", false},  // any point of the area
        {186, 54, "Changeover", false},
        // clang-format off
        {186, 58, "TLX-M410-MCP-v3s area 16", true},    // the speed knob, first in the list where they overlap
        {264, 2, "Selected heading (HDG)", false},      // a help box: its help text
        {10, 92, "", false},                            // nothing there
        // clang-format on
    };
    for (const auto& row : rows) {
        const PointerTarget info = session->InfoAt(0, row.x, row.y);
        EXPECT_EQ(info.name, row.name) << row.x << "," << row.y;
        EXPECT_EQ(info.repeat, row.repeat) << row.x << "," << row.y;
    }
}

std::unique_ptr<HostSession> OpenDefaultPanel() {
    setenv("ALSOFT_DRIVERS", "null", 1);  // the switches' clicks go nowhere
    std::string error;
    std::unique_ptr<HostSession> session = HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
    EXPECT_TRUE(session) << error;
    return session;
}

// The full repaint at scale as the bytes R, G, B, 255 of each pixel, into
// *image (buffers kept from call to call: fresh pages are slow to come by).
void FullRepaint(const PanelHost& host, int32_t scale, RgbaImage* image) {
    static Framebuffer full;
    ASSERT_TRUE(host.RenderFull(&full, scale));
    image->width = full.width;
    image->height = full.height;
    image->pixels.resize(full.pixels.size() * 4);
    for (size_t i = 0; i < full.pixels.size(); ++i) {
        image->pixels[4 * i] = uint8_t(full.pixels[i] >> 16);
        image->pixels[4 * i + 1] = uint8_t(full.pixels[i] >> 8);
        image->pixels[4 * i + 2] = uint8_t(full.pixels[i]);
        image->pixels[4 * i + 3] = 255;
    }
}

TEST(HostSessionFrames, FramesKeptFromTheRedrawnBoxesAreFullRepaintsAtEveryScale) {
    std::unique_ptr<HostSession> session = OpenDefaultPanel();
    ASSERT_TRUE(session);
    const int32_t scales[] = {1, 2, 4};
    session->UpdateFrames(scales);
    // What a viewer holds at each scale, brought up to date by copying only
    // the boxes that changed, as the runner does.
    std::map<int32_t, RgbaImage> held;
    RgbaImage full;
    for (int32_t scale : scales) session->CopyFrame(scale, Rect{}, &held[scale]);
    std::mt19937 random(20261215);
    const std::vector<GaugePlacement> gauges = session->Gauges();
    int changed_steps = 0;
    for (int step = 0; step < 60; ++step) {
        const size_t gauge = random() % gauges.size();
        const int32_t x = int32_t(random() % uint32_t(gauges[gauge].box.w));
        const int32_t y = int32_t(random() % uint32_t(gauges[gauge].box.h));
        session->Press(gauge, x, y);
        session->Release();
        if (step % 10 == 9) session->SetControls({(step % 20 == 9) ? 0.5 : 1.0, false, step % 30 == 9});
        session->Cycle();
        const Rect changed = session->UpdateFrames(scales);
        changed_steps += !changed.Empty();
        for (int32_t scale : scales) {
            session->CopyFrame(scale, changed, &held[scale]);
            FullRepaint(session->host(), scale, &full);
            ASSERT_EQ(held[scale], full) << "step " << step << " scale " << scale;
        }
    }
    EXPECT_GE(changed_steps, 10) << "the clicks changed the picture";
    // A scale dropped and taken again is drawn whole.
    session->UpdateFrames(std::vector<int32_t>{1});
    session->UpdateFrames(scales);
    RgbaImage again;
    session->CopyFrame(4, Rect{}, &again);
    FullRepaint(session->host(), 4, &full);
    EXPECT_EQ(again, full);
}

std::string SlotOf(const std::vector<BlockContents>& blocks, const char* name) {
    for (const BlockContents& block : blocks)
        if (block.name == name) return block.present ? SlotText(block.bytes, 0) : "(absent)";
    return "(unknown)";
}

TEST(HostSessionBlocks, AreReadThroughHeldViewsAndLetGoWhenNobodyElseHoldsThem) {
    // The mode control panel alone: it holds NDPassData; ENGPassData is a
    // block of an outside party here.
    const auto dir = std::filesystem::temp_directory_path() / ("host-session-blocks-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string panel = (dir / "mcp.panel").string();
    std::ofstream(panel) << "gauge " << kMcp << " 0 0\n";
    std::string error;
    std::unique_ptr<HostSession> session = HostSession::Open(panel, GAUGE_MODULE_DIR, &error);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(session) << error;
    session->Cycle();
    std::vector<BlockContents> blocks;
    session->ReadBlocks(&blocks);
    ASSERT_EQ(blocks.size(), size_t(kPassDataBlockCount));
    EXPECT_EQ(SlotOf(blocks, "ENGPassData"), "(absent)");
    EXPECT_NE(SlotOf(blocks, "NDPassData"), "(absent)");

    const PassDataBlockInfo* eng = FindPassDataBlock("ENGPassData");
    HeldBlock outside(
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, eng->size, eng->name),
        eng->size);
    ASSERT_NE(outside.view(), nullptr);
    memcpy(outside.view(), "ENMode=2", 9);
    session->ReadBlocks(&blocks);
    EXPECT_EQ(SlotOf(blocks, "ENGPassData"), "ENMode=2") << "an outside party's block shows at once";
    memcpy(outside.view(), "ENMode=1", 9);
    session->ReadBlocks(&blocks);
    EXPECT_EQ(SlotOf(blocks, "ENGPassData"), "ENMode=1") << "what it writes, through the view held";

    outside.Release();  // the view keeps it until it looks again
    std::this_thread::sleep_for(std::chrono::milliseconds(kBlockRecheckMs + 100));
    session->ReadBlocks(&blocks);
    EXPECT_EQ(SlotOf(blocks, "ENGPassData"), "(absent)");
    EXPECT_FALSE(PeekBlock(*eng).present) << "the block is gone: the view did not keep it";

    session->Close();
    EXPECT_FALSE(PeekBlock(*FindPassDataBlock("NDPassData")).present) << "closing lets go of every block";
    session->ReadBlocks(&blocks);
    EXPECT_EQ(SlotOf(blocks, "NDPassData"), "(absent)");
}

}  // namespace
}  // namespace panel::web
