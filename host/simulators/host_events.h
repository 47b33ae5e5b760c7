// The host's event numbers: the one place the host, its tests and the
// simulator mapping's checks name them. The modules write the same numbers as
// plain literals in their own tables (a module includes no host header); the
// module tests check those literals against these names.
#pragma once

#include <stdint.h>

namespace panel {

// The events the host's autopilot acts on, by number.
enum HostEventId : uint32_t {
    // Knob steps, the increasing side first.
    kEventHeadingIncrease = 0x10157,
    kEventHeadingDecrease = 0x10158,
    kEventAltitudeIncrease = 0x10164,
    kEventAltitudeDecrease = 0x10165,
    kEventCourseIncrease = 0x1007F,
    kEventCourseDecrease = 0x1007E,
    kEventVerticalSpeedIncrease = 0x10166,
    kEventVerticalSpeedDecrease = 0x10167,
    kEventAirspeedIncrease = 0x10168,
    kEventAirspeedDecrease = 0x10169,
    kEventMachIncrease = 0x1017C,
    kEventMachDecrease = 0x1017D,
    // Mode toggles.
    kEventCmd = 0x1002C,
    kEventLvl = 0x100BF,
    kEventNav = 0x100C1,
    kEventHdgHold = 0x10106,
    kEventAltHold = 0x10107,
    kEventAtt = 0x100BA,
    kEventApp = 0x100BC,
    kEventLoc = 0x100BB,
    kEventBc = 0x100C0,
    kEventYawDamper = 0x10101,
    kEventSpd = 0x10163,
    kEventMch = 0x1017B,
    kEventVs = 0x10162,
    kEventAutothrottleArm = 0x10144,
    kEventToga = 0x10145,
    // Disengaging.
    kEventAutopilotDisengage = 0x10244,
    kEventAutopilotModesOff = 0x100FF,
    kEventAutothrottleModesOff = 0x10216,
};

// Every HostEventId, in the order above: what a mapping must give a rule and
// what the modules may send.
// clang-format off
inline constexpr HostEventId kHostEvents[] = {
    kEventHeadingIncrease, kEventHeadingDecrease, kEventAltitudeIncrease, kEventAltitudeDecrease,
    kEventCourseIncrease, kEventCourseDecrease, kEventVerticalSpeedIncrease, kEventVerticalSpeedDecrease,
    kEventAirspeedIncrease, kEventAirspeedDecrease, kEventMachIncrease, kEventMachDecrease,
    kEventCmd, kEventLvl, kEventNav, kEventHdgHold, kEventAltHold, kEventAtt, kEventApp, kEventLoc, kEventBc,
    kEventYawDamper, kEventSpd, kEventMch, kEventVs, kEventAutothrottleArm, kEventToga,
    kEventAutopilotDisengage, kEventAutopilotModesOff, kEventAutothrottleModesOff,
};
// clang-format on
static_assert(sizeof(kHostEvents) / sizeof(kHostEvents[0]) == 30, "the 30 events of the enum above");

// Whether id is one of kHostEvents.
constexpr bool IsHostEvent(uint32_t id) {
    for (HostEventId event : kHostEvents)
        if (event == id) return true;
    return false;
}

}  // namespace panel
