// Autopilot handlers (speed knob, SPD, MCH, changeover, CMD, DISENGAGE) and
// the annunciator rules. The other autopilot controls carry their host event
// in their mouse area, and the host sends it without calling the module.
// Event numbers are the host's (host/simulators/host_events.h names them; the
// autopilot test checks the events sent by those names).
#include "mcp/autopilot_controls.h"

#include "frame/gauge_module.h"

namespace {

bool IsOn(double value) { return value != 0.0; }

void Send(uint32_t event_id) { Services()->TriggerEvent(event_id, 0); }

// Each rule picks between images, not between states converted at run time:
// the pick is then one of two constants.
constexpr double Image(LightState state) { return static_cast<double>(state); }

bool AnyLateralHold() {
    const HoldFlags& flags = gMcp.hold_flags;
    return flags.HeadingHold != 0 || flags.AttitudeHold != 0 || flags.WingLeveler != 0;
}

}  // namespace

int32_t OnSpeedKnobIncrease(const MousePoint*, uint32_t) {
    Send(gMcp.speed_display_mode == kSpeedMach ? 0x1017C : 0x10168);
    return 0;
}

int32_t OnSpeedKnobDecrease(const MousePoint*, uint32_t) {
    Send(gMcp.speed_display_mode == kSpeedMach ? 0x1017D : 0x10169);
    return 0;
}

// The mode changes first, so it stands whatever the host does with the event.
int32_t OnSpdButton(const MousePoint*, uint32_t) {
    gMcp.speed_display_mode = kSpeedIas;
    Send(0x10163);
    return 0;
}

int32_t OnMchButton(const MousePoint*, uint32_t) {
    gMcp.speed_display_mode = kSpeedMach;
    Send(0x1017B);
    return 0;
}

// Changes only the gauge's own mode; the host hears nothing of it.
int32_t OnSpeedChangeover(const MousePoint*, uint32_t) {
    gMcp.speed_display_mode = gMcp.speed_display_mode == kSpeedMach ? kSpeedIas : kSpeedMach;
    return 0;
}

int32_t OnCmdButton(const MousePoint*, uint32_t) {
    Send(0x1002C);
    return 0;
}

// All three, in this order, on every click.
int32_t OnDisengageBar(const MousePoint*, uint32_t) {
    Send(0x10244);
    Send(0x100FF);
    Send(0x10216);
    return 0;
}

double PlainLightState(const SourceVariable* source) {
    return IsOn(source->value) ? Image(kLightLit) : Image(kLightDark);
}

double RecordHoldLight(int32_t* flag, double value) {
    const bool on = IsOn(value);
    *flag = on ? 1 : 0;
    return on ? Image(kLightLit) : Image(kLightDark);
}

double ApproachLightState(const SourceVariable* source) {
    if (!IsOn(source->value)) return Image(kLightDark);
    return gMcp.hold_flags.AltitudeHold != 0 ? Image(kLightArmed) : Image(kLightLit);
}

double LateralLightState(const SourceVariable* source) {
    if (!IsOn(source->value)) return Image(kLightDark);
    return AnyLateralHold() ? Image(kLightArmed) : Image(kLightLit);
}
