// The autopilot model: each event moves its variable by its rule.
#include <gtest/gtest.h>

#include <math.h>

#include "host/host_model.h"

namespace {

struct Step {
    uint32_t event;
    uint32_t variable;
    double before;  // NAN: never set
    double after;
};

class EventRule : public testing::TestWithParam<Step> {};

TEST_P(EventRule, MovesItsVariable) {
    const Step& step = GetParam();
    HostModel model;
    if (!std::isnan(step.before)) model.Set(step.variable, step.before);
    EXPECT_TRUE(model.Apply(step.event));
    EXPECT_EQ(model.Get(step.variable), step.after) << std::hex << step.event;
}

INSTANTIATE_TEST_SUITE_P(
    Knobs, EventRule,
    testing::Values(Step{0x10157, 107, 100, 101}, Step{0x10158, 107, 100, 99},     // heading, wrapping at 360
                    Step{0x10157, 107, 359, 0}, Step{0x10158, 107, 0, 359}, Step{0x10158, 107, NAN, 359},
                    Step{0x10157, 107, 359.5, 0.5},
                    Step{0x10164, 109, 35000, 35100}, Step{0x10165, 109, 35000, 34900},  // altitude, 0 to 50000
                    Step{0x10164, 109, 50000, 50000}, Step{0x10165, 109, 50, 0},
                    Step{0x1007F, 45, 359, 0}, Step{0x1007E, 45, 0, 359}, Step{0x1007F, 45, 10, 11},  // course
                    Step{0x10166, 120, 0, 100}, Step{0x10167, 120, 0, -100},               // vertical speed
                    Step{0x10166, 120, 6000, 6000}, Step{0x10167, 120, -8000, -8000},
                    Step{0x10168, 116, 250, 251}, Step{0x10169, 116, 250, 249},          // airspeed, 100 to 399
                    Step{0x10168, 116, NAN, 100}, Step{0x10168, 116, 399, 399}, Step{0x10169, 116, 100, 100},
                    Step{0x1017C, 118, 0.57, 0.58}, Step{0x1017D, 118, 0.58, 0.57},      // Mach, 0.40 to 0.95
                    Step{0x1017C, 118, 0.95, 0.95}, Step{0x1017D, 118, 0.40, 0.40}, Step{0x1017C, 118, NAN, 0.40}));

INSTANTIATE_TEST_SUITE_P(
    Modes, EventRule,
    testing::Values(Step{0x1002C, 103, NAN, 1}, Step{0x1002C, 103, 1, 0}, Step{0x1002C, 103, 0.5, 0},
                    Step{0x100BF, 104, 0, 1}, Step{0x100C1, 105, 0, 1}, Step{0x10106, 106, 0, 1},
                    Step{0x10107, 108, 0, 1}, Step{0x100BA, 110, 0, 1}, Step{0x100BC, 111, 0, 1},
                    Step{0x100BB, 112, 0, 1}, Step{0x100C0, 113, 0, 1}, Step{0x10101, 114, 0, 1},
                    Step{0x10163, 115, 0, 1}, Step{0x1017B, 117, 0, 1}, Step{0x10162, 119, 0, 1},
                    Step{0x10144, 123, 0, 1}, Step{0x10145, 124, -1, 0}));

TEST(HostModelTest, RepeatedMachStepsStayOnTwoDecimals) {
    HostModel model;
    model.Set(118, 0.40);
    for (int i = 0; i < 55; ++i) model.Apply(0x1017C);
    EXPECT_EQ(model.Get(118), 0.95);
    for (int i = 0; i < 37; ++i) model.Apply(0x1017D);
    EXPECT_EQ(model.Get(118), 0.58);
}

TEST(HostModelTest, DisengageEventsSwitchOffTheirModesOnly) {
    HostModel model;
    for (uint32_t id : {103u, 104u, 105u, 106u, 108u, 110u, 111u, 112u, 113u, 114u, 115u, 117u, 119u, 123u, 124u})
        model.Set(id, 1);
    model.Set(107, 270);    // selected heading
    model.Set(109, 12000);  // selected altitude
    model.Apply(0x10244);
    EXPECT_EQ(model.Get(103), 0);
    EXPECT_EQ(model.Get(104), 1);
    model.Apply(0x100FF);
    for (uint32_t id : {104u, 105u, 106u, 108u, 110u, 111u, 112u, 113u, 119u}) EXPECT_EQ(model.Get(id), 0) << id;
    EXPECT_EQ(model.Get(107), 270) << "a selected value is no mode";
    EXPECT_EQ(model.Get(109), 12000) << "a selected value is no mode";
    EXPECT_EQ(model.Get(114), 1) << "the yaw damper stays";
    EXPECT_EQ(model.Get(115), 1);
    model.Apply(0x10216);
    for (uint32_t id : {115u, 117u, 124u}) EXPECT_EQ(model.Get(id), 0) << id;
    EXPECT_EQ(model.Get(123), 1) << "the A/T arm switch stays";
}

TEST(HostModelTest, UnknownEventChangesNothing) {
    HostModel model;
    model.Set(107, 5);
    EXPECT_FALSE(model.Apply(0x12345));
    EXPECT_FALSE(model.Apply(0));
    EXPECT_EQ(model.values().size(), 1u);
    EXPECT_EQ(model.Get(107), 5);
}

}  // namespace
