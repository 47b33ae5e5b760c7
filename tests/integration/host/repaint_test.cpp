// The default panel with the real modules, driven by random clicks, holds,
// variable changes and host switches: after every cycle the change-driven
// picture must equal a full repaint, and a panel left alone stops painting.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/host_model.h"
#include "tests/integration/host/default_panel_fixture.h"

namespace panel {
namespace {

class RepaintTest : public DefaultPanelTest {
protected:
    // One cycle; false (with a failure) when the picture is not a full repaint's.
    bool CycleMatches(int step) {
        host_.Cycle();
        Framebuffer full;
        host_.RenderFull(&full);
        if (full.pixels == host_.picture().pixels) return true;
        size_t differing = 0;
        for (size_t i = 0; i < full.pixels.size(); ++i) differing += full.pixels[i] != host_.picture().pixels[i];
        ADD_FAILURE() << "step " << step << ": " << differing << " pixels differ from a full repaint";
        return false;
    }
};

TEST_F(RepaintTest, RandomUseAlwaysGivesTheFullRepaintsPicture) {
    std::mt19937 random(20261214);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const std::vector<uint32_t> variables = KnownVariables();
    const double values[] = {0, 1, -1, 0.5, 359.5, 999.5, 12345, 0.785, -999.5, 99999.5, 1e6, -1e6};
    int64_t now = 0;

    for (int step = 0; step < 600; ++step) {
        for (int clicks = pick(4); clicks > 0; --clicks) {
            const size_t gauge = size_t(pick(int(host_.gauge_count())));
            const Rect& box = host_.gauge(gauge).rect;
            host_.Press(gauge, pick(box.w), pick(box.h), now);
            now += chance(20) ? pick(4) * kRepeatPeriodMs : 0;
            host_.Release(now);
        }
        if (chance(40)) host_.model().Set(variables[size_t(pick(int(variables.size())))], values[pick(12)]);
        if (chance(5)) host_.SetLighting(pick(5) / 4.0);
        if (chance(5)) host_.SetElectricalFailure(!host_.electrical_failure());
        if (chance(5)) host_.SetSelection(14, !host_.SelectionActive(14));
        if (chance(2)) {
            const size_t gauge = size_t(pick(int(host_.gauge_count())));
            if (!host_.Kill(gauge)) host_.Install(gauge);
        }
        if (chance(1)) {
            ASSERT_TRUE(host_.SetScale(host_.scale() == 1 ? 2 : 1));
        }
        ASSERT_TRUE(CycleMatches(step));
    }
}

TEST_F(RepaintTest, APanelLeftAloneStopsPainting) {
    host_.model().Set(kVarSelectedHeading, 90);
    host_.model().Set(kVarNav, 1);
    host_.Press(0, 540, 13, 0);  // LVL: NAV shows armed one pass later
    host_.Release(0);
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(CycleMatches(step));
    const uint64_t painted = host_.painted_pixels();
    for (int step = 3; step < 10; ++step) ASSERT_TRUE(CycleMatches(step));
    EXPECT_EQ(host_.painted_pixels(), painted);
}

}  // namespace
}  // namespace panel
