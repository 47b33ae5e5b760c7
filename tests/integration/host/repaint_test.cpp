// The default panel with the real modules, driven by random clicks, holds,
// variable changes and host switches: after every cycle the change-driven
// picture, and copies of it at other scales painted only in the boxes it was
// redrawn in, must equal full repaints, and a panel left alone stops painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/simulators/host_model.h"
#include "tests/integration/host/default_panel_fixture.h"

namespace panel {
namespace {

class RepaintTest : public DefaultPanelTest {
protected:
    // One cycle; false (with a failure) when the picture, or a copy kept in
    // step with it, is not a full repaint's. The boxes it redrew are kept in
    // redrawn_.
    bool CycleMatches(int step) {
        host_.Cycle();
        PanelPicture& picture = host_.picture();
        redrawn_.assign(picture.redrawn().begin(), picture.redrawn().end());
        for (Copy& copy : copies_)
            for (const Rect& box : redrawn_) picture.PaintCopy(&copy.picture, copy.scale, box);
        picture.ForgetRedrawn();
        host_.RenderFull(&full_);
        bool same = Same(full_, host_.picture().framebuffer(), step, "the picture");
        for (Copy& copy : copies_) {
            host_.RenderFull(&copy.full, copy.scale);
            same = Same(copy.full, copy.picture, step, "the copy at scale " + std::to_string(copy.scale)) && same;
        }
        return same;
    }

    static bool Same(const Framebuffer& full, const Framebuffer& drawn, int step, const std::string& what) {
        if (full.pixels == drawn.pixels && full.width == drawn.width) return true;
        size_t differing = 0;
        for (size_t i = 0; i < std::min(full.pixels.size(), drawn.pixels.size()); ++i)
            differing += full.pixels[i] != drawn.pixels[i];
        ADD_FAILURE() << "step " << step << ": " << what << " is " << drawn.width << " x " << drawn.height << ", "
                      << differing << " pixels differ from a full repaint";
        return false;
    }

    // Copies of the picture at the scales the web view draws at, made whole
    // once and then painted only where the picture was redrawn, each with
    // the full repaint to compare it with (kept: fresh pages are slow to get).
    struct Copy {
        int32_t scale;
        Framebuffer picture;
        Framebuffer full;
    };
    void KeepCopies() {
        for (int32_t scale : {1, 2, 3, 4}) {
            copies_.push_back({scale, {}, {}});
            ASSERT_TRUE(host_.picture().PaintCopy(&copies_.back().picture, scale, Rect{}));
        }
        host_.picture().ForgetRedrawn();
    }

    Framebuffer full_;
    std::vector<Copy> copies_;
    std::vector<Rect> redrawn_;
};

TEST_F(RepaintTest, RandomUseAlwaysGivesTheFullRepaintsPicture) {
    std::mt19937 random(20261214);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const std::vector<uint32_t> variables = KnownVariables();
    const double values[] = {0, 1, -1, 0.5, 359.5, 999.5, 12345, 0.785, -999.5, 99999.5, 1e6, -1e6};
    int64_t now = 0;
    KeepCopies();

    for (int step = 0; step < 600; ++step) {
        for (int clicks = pick(4); clicks > 0; --clicks) {
            const size_t gauge = size_t(pick(int(host_.gauge_count())));
            const Rect& box = host_.gauge(gauge).drawn.rect;
            host_.mouse().Press(gauge, pick(box.w), pick(box.h), now);
            now += chance(20) ? pick(4) * kRepeatPeriodMs : 0;
            host_.mouse().Release(now);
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
            ASSERT_TRUE(host_.picture().SetScale(host_.picture().scale() == 1 ? 2 : 1));
        }
        ASSERT_TRUE(CycleMatches(step));
    }
}

TEST_F(RepaintTest, APanelLeftAloneStopsPainting) {
    host_.model().Set(kVarSelectedHeading, 90);
    host_.model().Set(kVarNav, 1);
    host_.mouse().Press(0, 540, 13, 0);  // LVL: NAV shows armed one pass later
    host_.mouse().Release(0);
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(CycleMatches(step));
    const Framebuffer settled = host_.picture().framebuffer();
    for (int step = 3; step < 10; ++step) {
        ASSERT_TRUE(CycleMatches(step));
        EXPECT_TRUE(redrawn_.empty()) << "step " << step << " redrew " << redrawn_.size() << " box(es)";
        EXPECT_TRUE(host_.picture().framebuffer().pixels == settled.pixels) << "step " << step;
    }
}

}  // namespace
}  // namespace panel
