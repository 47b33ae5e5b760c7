// Autopilot handlers and annunciator rules: the events each handler sends,
// SpeedDisplayMode, the four light rules, and how fresh the hold flags are
// when the host evaluates the lights in the panel's element order.
#include <tuple>

#include "mcp/autopilot_controls.h"
#include "mcp_fixture.h"

namespace {

using namespace mcp_test;
using EventList = std::vector<uint32_t>;

// Tests here run on InstalledMcpTest, which supplies gauge_, host_, Click and Events as used
// below.
class AutopilotTest : public InstalledMcpTest {};

// ---- Light rules, one callback at a time ----

double Evaluate(IconCallback callback, double value) {
    // Builds a one-off variable source holding value, so a light callback can be called directly
    // without the host or the gauge.
    SourceVariable source{1, 0, value};
    // The callback's return is the image index the element would show for that value.
    return callback(&source);
}

// One case of the plain rule: a variable value and the image the rule must give for it.
struct PlainCase {
    double value;
    double image;
};

// Lets gtest name a failing case by its value instead of dumping the struct's bytes.
void PrintTo(const PlainCase& plain, std::ostream* out) { *out << "value " << plain.value; }

class PlainLightRule : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainLightRule, OnIsAnythingButZero) {
    // -0.0 compares equal to 0.0 and so must stay dark, while a value as small as 1e-300 is still
    // nonzero and lit.
    EXPECT_EQ(Evaluate(PlainLightState, GetParam().value), GetParam().image) << "value " << GetParam().value;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, PlainLightRule,
                         testing::Values(PlainCase{0.0, kLightDark}, PlainCase{-0.0, kLightDark},
                                         PlainCase{1.0, kLightLit}, PlainCase{-1.0, kLightLit},
                                         PlainCase{0.5, kLightLit}, PlainCase{1e-300, kLightLit},
                                         PlainCase{123456.0, kLightLit}));
// clang-format on

// The hold rule writes its own flag on every evaluation, on and off, and
// touches no other.
TEST(HoldLightRule, WritesItsOwnFlagEveryTime) {
    // Pairs each hold-light instantiation with the HoldFlags member it is expected to write.
    struct Row {
        IconCallback callback;
        // A pointer to member lets the same loop body set and read whichever flag the row names.
        int32_t HoldFlags::*flag;
    };
    const Row rows[] = {{HoldLightState<&HoldFlags::HeadingHold>, &HoldFlags::HeadingHold},
                        {HoldLightState<&HoldFlags::AltitudeHold>, &HoldFlags::AltitudeHold},
                        {HoldLightState<&HoldFlags::WingLeveler>, &HoldFlags::WingLeveler},
                        {HoldLightState<&HoldFlags::AttitudeHold>, &HoldFlags::AttitudeHold}};
    for (const Row& row : rows) {
        // Clearing every flag first means the memcmp below can see only what this row's callback
        // wrote.
        gMcp.hold_flags = {};
        // Starting from 0 the values go on, on, off, on, off, so the flag is seen being set, kept,
        // cleared, set again and cleared again.
        for (double value : {-1.0, 0.5, 0.0, 1.0, 0.0}) {
            bool on = value != 0.0;
            EXPECT_EQ(Evaluate(row.callback, value), on ? kLightLit : kLightDark);
            HoldFlags expected{};
            expected.*row.flag = on ? 1 : 0;
            EXPECT_EQ(gMcp.hold_flags.*row.flag, expected.*row.flag);
            // Comparing the whole struct catches a write to any flag other than the row's own.
            EXPECT_EQ(memcmp(&gMcp.hold_flags, &expected, sizeof expected), 0) << "only its own flag";
        }
    }
    // Restores the global state so later tests start from the load-time copy.
    gMcp = kMcpStateAtLoad;
}

struct ArmedCase {
    const char* name;
    IconCallback callback;
    double value;
    HoldFlags flags;
    double image;
};

void PrintTo(const ArmedCase& c, std::ostream* out) { *out << c.name; }

class ArmedLightRule : public testing::TestWithParam<ArmedCase> {};

TEST_P(ArmedLightRule, ShowsArmedOnlyWhenOnWithItsHold) {
    const ArmedCase& c = GetParam();
    // The flags are preset here rather than written by hold lights, so the armed rule is tested on
    // its own.
    gMcp.hold_flags = c.flags;
    EXPECT_EQ(Evaluate(c.callback, c.value), c.image);
    // The approach and lateral rules only read the flags; the struct must come back unchanged.
    EXPECT_EQ(memcmp(&gMcp.hold_flags, &c.flags, sizeof c.flags), 0) << "readers write no flag";
    gMcp = kMcpStateAtLoad;
}

// HoldFlags members in order: HeadingHold, AltitudeHold, WingLeveler, AttitudeHold.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmedLightRule,
    testing::Values(ArmedCase{"AppOff", ApproachLightState, 0.0, {1, 1, 1, 1}, kLightDark},
                    ArmedCase{"AppOnNoHold", ApproachLightState, 1.0, {1, 0, 1, 1}, kLightLit},
                    ArmedCase{"AppOnAltHold", ApproachLightState, 1.0, {0, 1, 0, 0}, kLightArmed},
                    ArmedCase{"AppNegativeOn", ApproachLightState, -1.0, {0, 1, 0, 0}, kLightArmed},
                    ArmedCase{"LateralOff", LateralLightState, 0.0, {1, 1, 1, 1}, kLightDark},
                    ArmedCase{"LateralOnNoHold", LateralLightState, 0.5, {0, 1, 0, 0}, kLightLit},
                    ArmedCase{"LateralHeadingHold", LateralLightState, 1.0, {1, 0, 0, 0}, kLightArmed},
                    ArmedCase{"LateralWingLeveler", LateralLightState, 1.0, {0, 0, 1, 0}, kLightArmed},
                    ArmedCase{"LateralAttitudeHold", LateralLightState, 1.0, {0, 0, 0, 1}, kLightArmed}),
    [](const testing::TestParamInfo<ArmedCase>& p) { return std::string(p.param.name); });
// clang-format on

// ---- Freshness of the hold flags in the real element order ----

TEST_F(AutopilotTest, LvlReachesLocInTheSamePassAndNavBcOnePassLater) {
    // NAV, BC, LOC and LVL all on. In element order NAV and BC come before LVL, and LOC after it.
    host_.variables = {{kVarNav, 1}, {kVarBc, 1}, {kVarLoc, 1}, {kVarLvl, 1}};
    gauge_->Update();  // first pass after load: NAV and BC see WingLeveler still 0
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightLit);
    EXPECT_EQ(gauge_->ImageIndex(kBc), kLightLit);
    // LOC is evaluated after LVL, so it already sees WingLeveler set during this same pass.
    EXPECT_EQ(gauge_->ImageIndex(kLoc), kLightArmed);
    // Second pass: NAV and BC now read the flag LVL wrote during the first one.
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightArmed);
    EXPECT_EQ(gauge_->ImageIndex(kBc), kLightArmed);
    EXPECT_EQ(gauge_->ImageIndex(kLoc), kLightArmed);
    // With LVL off, LVL clears its flag only after NAV and BC have read the old 1, so they stay
    // Armed this pass while LOC, after LVL, goes Lit at once.
    host_.variables[kVarLvl] = 0;
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightArmed) << "one more pass";
    EXPECT_EQ(gauge_->ImageIndex(kBc), kLightArmed) << "one more pass";
    EXPECT_EQ(gauge_->ImageIndex(kLoc), kLightLit);
    // Fourth pass: NAV and BC finally read the cleared flag and drop back to Lit.
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightLit);
    EXPECT_EQ(gauge_->ImageIndex(kBc), kLightLit);
}

TEST_F(AutopilotTest, AttReachesNavOnePassLater) {
    // ATT is evaluated after NAV, so NAV reads AttitudeHold only on the following pass.
    host_.variables = {{kVarNav, 1}, {kVarAtt, 1}};
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightLit);
    EXPECT_EQ(gauge_->ImageIndex(kAtt), kLightLit);
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightArmed);
}

// HDG HOLD and ALT HOLD are evaluated before NAV and APP, so their flags act in the same pass,
// both when set and when cleared.
TEST_F(AutopilotTest, HeadingAndAltitudeHoldsActInTheSamePass) {
    host_.variables = {{kVarNav, 1}, {kVarApp, 1}, {kVarHdgHold, 1}, {kVarAltHold, 1}};
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightArmed);
    EXPECT_EQ(gauge_->ImageIndex(kApp), kLightArmed);
    host_.variables[kVarHdgHold] = 0;
    host_.variables[kVarAltHold] = 0;
    gauge_->Update();
    EXPECT_EQ(gauge_->ImageIndex(kNav), kLightLit);
    EXPECT_EQ(gauge_->ImageIndex(kApp), kLightLit);
}

// ---- Handlers ----

TEST_F(AutopilotTest, SpeedKnobSendsThePairOfTheCurrentMode) {
    // The mode starts as IAS, so the knob sends airspeed events; MCH sends its own event and
    // switches the knob to Mach events, and SPD switches it back.
    Click(kSpeedKnobIncrease);
    Click(kSpeedKnobDecrease);
    Click(kMchButton);
    Click(kSpeedKnobIncrease);
    Click(kSpeedKnobDecrease);
    Click(kSpdButton);
    Click(kSpeedKnobDecrease);
    EXPECT_EQ(Events(), (EventList{kEventAirspeedIncrease, kEventAirspeedDecrease, kEventMch, kEventMachIncrease,
                                   kEventMachDecrease, kEventSpd, kEventAirspeedDecrease}));
    // Every event the knob and buttons send carries the value 0.
    for (const HostEvent& event : host_.events) EXPECT_EQ(event.value, 0u);
}

TEST_F(AutopilotTest, ChangeoverTogglesTheModeSilently) {
    // The mode at load is IAS, so one changeover gives Mach and a second gives IAS again.
    Click(kChangeover);
    EXPECT_EQ(gMcp.speed_display_mode, kSpeedMach);
    Click(kSpeedKnobIncrease);
    Click(kChangeover);
    EXPECT_EQ(gMcp.speed_display_mode, kSpeedIas);
    Click(kSpeedKnobIncrease);
    EXPECT_EQ(Events(), (EventList{kEventMachIncrease, kEventAirspeedIncrease}))
        << "the changeover itself sends nothing";
}

TEST_F(AutopilotTest, SpdAndMchSetTheModeWhateverItWas) {
    // Forcing the mode before each click shows that SPD and MCH set the mode rather than toggle
    // it.
    for (SpeedDisplayMode before : {kSpeedIas, kSpeedMach}) {
        gMcp.speed_display_mode = before;
        Click(kMchButton);
        EXPECT_EQ(gMcp.speed_display_mode, kSpeedMach);
        gMcp.speed_display_mode = before;
        Click(kSpdButton);
        EXPECT_EQ(gMcp.speed_display_mode, kSpeedIas);
    }
}

// The window follows the gauge's own mode, the SPD and MCH lights follow
// the host's variables: they can disagree.
TEST_F(AutopilotTest, WindowFollowsTheModeAndLightsFollowTheHost) {
    // SPD is on and MCH off in the host while the gauge's own mode is switched to Mach below.
    host_.variables = {{kVarSelectedAirspeed, 250.0}, {kVarSelectedMach, 0.78}, {kVarSpd, 1.0}, {kVarMch, 0.0}};
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(kSpeedWindow), "250");
    Click(kChangeover);
    gauge_->Update();
    // The window now shows 0.78 as ".78", yet the SPD light stays lit from the host's variable.
    EXPECT_EQ(gauge_->Text(kSpeedWindow), ".78");
    EXPECT_EQ(gauge_->ImageIndex(kSpd), kLightLit);
    EXPECT_EQ(gauge_->ImageIndex(kMch), kLightDark);
}

TEST_F(AutopilotTest, CmdAndDisengageSendTheirEvents) {
    // CMD sends one event; each disengage click sends the same three events.
    Click(kCmdButton);
    Click(kDisengage);
    Click(kDisengage);
    EXPECT_EQ(Events(),
              (EventList{kEventCmd, kEventAutopilotDisengage, kEventAutopilotModesOff, kEventAutothrottleModesOff,
                         kEventAutopilotDisengage, kEventAutopilotModesOff, kEventAutothrottleModesOff}));
}

// Every handler of the panel's list, called from the same state once with a
// point and flags far from anything it could expect and once with neither:
// it does something, the same both times, and returns 0.
TEST_F(AutopilotTest, EveryHandlerIgnoresItsArgumentsAndReturnsZero) {
    using Effect = std::tuple<EventList, int32_t, int32_t, uint32_t, uint32_t, std::string>;
    // The block is filled with '#' before each call; a handler that writes the 60-byte block
    // changes it, and that counts as an effect.
    const std::string scribbled(60, '#');  // a slot the handler publishes is overwritten
    // Resets the state, the events and the block so both calls start alike, checks the return is
    // 0, then gathers events, speed mode, the three ND settings and the block.
    auto effect_of = [&](MouseHandler handler, const MousePoint* point, uint32_t flags) {
        gMcp = kMcpStateAtLoad;
        host_.events.clear();
        memcpy(Block(), scribbled.data(), scribbled.size());
        EXPECT_EQ(handler(point, flags), 0);
        const NdSettings& nd = gMcp.nd_settings;
        return Effect{Events(),    gMcp.speed_display_mode,
                      nd.map_mode, nd.overlay_items,
                      nd.range,    std::string(reinterpret_cast<char*>(Block()), 60)};
    };
    // The effect of a call that changes nothing: no events, IAS mode, the ND settings this test
    // takes as their load-time values, and the untouched block.
    const Effect nothing{EventList{}, kSpeedIas, 0, 0x1E, 320, scribbled};
    // A point far outside the face, passed together with every flag bit set.
    const MousePoint far_away{-100000, 100000};
    int handlers = 0;
    // Records are numbered from 1 for the trace, so the array index is record - 1; records without
    // a handler are skipped.
    for (size_t record = 1; record <= kMcpMouseAreaCount; ++record) {
        const MouseHandler handler = gMcpMouseAreas[record - 1].handler;
        if (handler == nullptr) continue;
        SCOPED_TRACE("record " + std::to_string(record));
        ++handlers;
        const Effect with_arguments = effect_of(handler, &far_away, 0xFFFFFFFFu);
        EXPECT_NE(with_arguments, nothing);
        // A null point with zero flags must give the same effect, which shows the handler ignores
        // both arguments.
        EXPECT_EQ(effect_of(handler, nullptr, 0), with_arguments);
    }
    // 17 is the handler count of the action table: three speed, CMD, disengage, SPD, MCH, three
    // map modes, five overlays and two range records.
    EXPECT_EQ(handlers, 17);
    gMcp = kMcpStateAtLoad;
}

}  // namespace
