// The autopilot model: each event moves its variable by its rule.
#include <gtest/gtest.h>

#include <math.h>

#include "host/simulators/host_model.h"

namespace panel {
namespace {

// One row: the event applied to a fresh model, the variable it should move, and the value that
// variable must then hold.
struct Step {
    uint32_t event;
    uint32_t variable;
    double before;  // NAN: never set
    double after;
};

// Failure output names the event and the values, because the raw numbers of the event and variable
// are hard to read.
void PrintTo(const Step& step, std::ostream* out) {
    *out << EventName(step.event) << " from " << step.before << " to " << step.after;
}

class EventRule : public testing::TestWithParam<Step> {};

// Each row starts from an empty HostModel. When before is NaN nothing is set, so the row checks
// the rule's starting value, as when a heading decrease from unset gives 359, or an airspeed or
// Mach increase gives the lower limit of 100 or 0.40.
TEST_P(EventRule, MovesItsVariable) {
    const Step& step = GetParam();
    HostModel model;
    if (!std::isnan(step.before)) model.Set(step.variable, step.before);
    // The value is compared exactly, so the rules must yield the listed doubles. For example, 0.57
    // plus one Mach step must be exactly the literal 0.58, and a step at a limit such as 50000 or
    // 399 must leave the value unchanged.
    EXPECT_TRUE(model.Apply(step.event));
    EXPECT_EQ(model.Get(step.variable), step.after) << std::hex << step.event;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Knobs, EventRule,
    testing::Values(
        // heading, wrapping at 360
        Step{kEventHeadingIncrease,       kVarSelectedHeading,            100,    101},
        Step{kEventHeadingDecrease,       kVarSelectedHeading,            100,     99},
        Step{kEventHeadingIncrease,       kVarSelectedHeading,            359,      0},
        Step{kEventHeadingDecrease,       kVarSelectedHeading,              0,    359},
        Step{kEventHeadingDecrease,       kVarSelectedHeading,            NAN,    359},
        Step{kEventHeadingIncrease,       kVarSelectedHeading,          359.5,    0.5},
        // altitude, 0 to 50000
        Step{kEventAltitudeIncrease,      kVarSelectedAltitude,         35000,  35100},
        Step{kEventAltitudeDecrease,      kVarSelectedAltitude,         35000,  34900},
        Step{kEventAltitudeIncrease,      kVarSelectedAltitude,         50000,  50000},
        Step{kEventAltitudeDecrease,      kVarSelectedAltitude,            50,      0},
        // course, wrapping at 360
        Step{kEventCourseIncrease,        kVarSelectedCourse,             359,      0},
        Step{kEventCourseDecrease,        kVarSelectedCourse,               0,    359},
        Step{kEventCourseIncrease,        kVarSelectedCourse,              10,     11},
        // vertical speed, -8000 to 6000
        Step{kEventVerticalSpeedIncrease, kVarSelectedVerticalSpeed,        0,    100},
        Step{kEventVerticalSpeedDecrease, kVarSelectedVerticalSpeed,        0,   -100},
        Step{kEventVerticalSpeedIncrease, kVarSelectedVerticalSpeed,     6000,   6000},
        Step{kEventVerticalSpeedDecrease, kVarSelectedVerticalSpeed,    -8000,  -8000},
        // airspeed, 100 to 399
        Step{kEventAirspeedIncrease,      kVarSelectedAirspeed,           250,    251},
        Step{kEventAirspeedDecrease,      kVarSelectedAirspeed,           250,    249},
        Step{kEventAirspeedIncrease,      kVarSelectedAirspeed,           NAN,    100},
        Step{kEventAirspeedIncrease,      kVarSelectedAirspeed,           399,    399},
        Step{kEventAirspeedDecrease,      kVarSelectedAirspeed,           100,    100},
        // Mach, 0.40 to 0.95
        Step{kEventMachIncrease,          kVarSelectedMach,              0.57,   0.58},
        Step{kEventMachDecrease,          kVarSelectedMach,              0.58,   0.57},
        Step{kEventMachIncrease,          kVarSelectedMach,              0.95,   0.95},
        Step{kEventMachDecrease,          kVarSelectedMach,              0.40,   0.40},
        Step{kEventMachIncrease,          kVarSelectedMach,               NAN,   0.40}));

// Mode events toggle. Unset or 0 becomes 1, and 1 becomes 0, while 0.5 for kVarCmd and -1 for
// kVarToga also go to 0, so these rows require any non-zero value to count as on.
INSTANTIATE_TEST_SUITE_P(
    Modes, EventRule,
    testing::Values(
        Step{kEventCmd,                   kVarCmd,                        NAN,      1},
        Step{kEventCmd,                   kVarCmd,                          1,      0},
        Step{kEventCmd,                   kVarCmd,                        0.5,      0},
        Step{kEventLvl,                   kVarLvl,                          0,      1},
        Step{kEventNav,                   kVarNav,                          0,      1},
        Step{kEventHdgHold,               kVarHdgHold,                      0,      1},
        Step{kEventAltHold,               kVarAltHold,                      0,      1},
        Step{kEventAtt,                   kVarAtt,                          0,      1},
        Step{kEventApp,                   kVarApp,                          0,      1},
        Step{kEventLoc,                   kVarLoc,                          0,      1},
        Step{kEventBc,                    kVarBc,                           0,      1},
        Step{kEventYawDamper,             kVarYawDamper,                    0,      1},
        Step{kEventSpd,                   kVarSpd,                          0,      1},
        Step{kEventMch,                   kVarMch,                          0,      1},
        Step{kEventVs,                    kVarVs,                           0,      1},
        Step{kEventAutothrottleArm,       kVarAutothrottleArm,              0,      1},
        Step{kEventToga,                  kVarToga,                        -1,      0}));
// clang-format on

TEST(HostModelTest, RepeatedMachStepsStayOnTwoDecimals) {
    HostModel model;
    model.Set(kVarSelectedMach, 0.40);
    // 55 steps of 0.01 from 0.40 must land exactly on 0.95, and 37 steps back on 0.58 (0.95 -
    // 0.37). Repeatedly adding 0.01 in doubles drifts from those literals, so this only passes if
    // each step keeps the value on two decimals.
    for (int i = 0; i < 55; ++i) model.Apply(kEventMachIncrease);
    EXPECT_EQ(model.Get(kVarSelectedMach), 0.95);
    for (int i = 0; i < 37; ++i) model.Apply(kEventMachDecrease);
    EXPECT_EQ(model.Get(kVarSelectedMach), 0.58);
}

TEST(HostModelTest, DisengageEventsSwitchOffTheirModesOnly) {
    // Every mode variable is switched on, along with two selected values, so each disengage event
    // below shows both what it turns off and what it leaves alone.
    const HostVariableId modes[] = {
        kVarCmd,       kVarLvl, kVarNav, kVarHdgHold, kVarAltHold,         kVarAtt, kVarApp, kVarLoc, kVarBc,
        kVarYawDamper, kVarSpd, kVarMch, kVarVs,      kVarAutothrottleArm, kVarToga};
    HostModel model;
    for (HostVariableId id : modes) model.Set(id, 1);
    model.Set(kVarSelectedHeading, 270);
    model.Set(kVarSelectedAltitude, 12000);
    // Autopilot disengage clears only the command mode, and kVarLvl still reads 1.
    model.Apply(kEventAutopilotDisengage);
    EXPECT_EQ(model.Get(kVarCmd), 0);
    EXPECT_EQ(model.Get(kVarLvl), 1);
    // Modes-off clears the nine listed autopilot modes, but the selected values, the yaw damper
    // and the autothrottle modes must survive it.
    model.Apply(kEventAutopilotModesOff);
    for (HostVariableId id : {kVarLvl, kVarNav, kVarHdgHold, kVarAltHold, kVarAtt, kVarApp, kVarLoc, kVarBc, kVarVs})
        EXPECT_EQ(model.Get(id), 0) << id;
    EXPECT_EQ(model.Get(kVarSelectedHeading), 270) << "a selected value is no mode";
    EXPECT_EQ(model.Get(kVarSelectedAltitude), 12000) << "a selected value is no mode";
    EXPECT_EQ(model.Get(kVarYawDamper), 1) << "the yaw damper stays";
    EXPECT_EQ(model.Get(kVarSpd), 1);
    // The autothrottle off event clears speed, Mach and TOGA, while the arm switch is left on.
    model.Apply(kEventAutothrottleModesOff);
    for (HostVariableId id : {kVarSpd, kVarMch, kVarToga}) EXPECT_EQ(model.Get(id), 0) << id;
    EXPECT_EQ(model.Get(kVarAutothrottleArm), 1) << "the A/T arm switch stays";
}

TEST(HostModelTest, UnknownEventChangesNothing) {
    HostModel model;
    model.Set(kVarSelectedHeading, 5);
    // Neither an unlisted number nor 0 has a rule: Apply returns false and creates no variable, so
    // values() still holds only the heading set above.
    EXPECT_FALSE(model.Apply(0x12345));
    EXPECT_FALSE(model.Apply(0));
    EXPECT_EQ(model.values().size(), 1u);
    EXPECT_EQ(model.Get(kVarSelectedHeading), 5);
}

// Every event of the host's list has a rule in the model and a name for the
// logs: a number added to the list without a rule fails here.
TEST(HostModelTest, ActsOnEveryHostEventAndNamesIt) {
    // A fresh model per event means each rule is tried on variables that were never set, and
    // EventName must give each listed event a non-empty name for the logs.
    for (HostEventId event : kHostEvents) {
        HostModel model;
        EXPECT_TRUE(model.Apply(event)) << std::hex << event;
        EXPECT_STRNE(EventName(event), "") << std::hex << event;
    }
}

}  // namespace
}  // namespace panel
