// The autopilot push-buttons and knobs that run module code, and the
// annunciator lights' image rules.
#pragma once

#include <stdint.h>

#include "frame/gauge_interface.h"
#include "mcp/state.h"

// Image index of an annunciator light: resources 2010, 2013 and 2016.
enum LightState : int32_t {
    kLightLit = 0,   // yellow bar
    kLightDark = 1,  // draws nothing, the face's unlit bar shows
    kLightArmed = 2  // orange bar
};

// Mouse handlers: each reads neither argument, sends its host events with the
// value 0 and returns 0.
int32_t OnSpeedKnobIncrease(const MousePoint* point, uint32_t mouse_flags);
int32_t OnSpeedKnobDecrease(const MousePoint* point, uint32_t mouse_flags);
int32_t OnSpdButton(const MousePoint* point, uint32_t mouse_flags);
int32_t OnMchButton(const MousePoint* point, uint32_t mouse_flags);
int32_t OnSpeedChangeover(const MousePoint* point, uint32_t mouse_flags);
int32_t OnCmdButton(const MousePoint* point, uint32_t mouse_flags);
int32_t OnDisengageBar(const MousePoint* point, uint32_t mouse_flags);

// Lit while the light's host variable is on (any value but 0.0), else Dark.
double PlainLightState(const SourceVariable* source);
// APP: Dark when off; when on, Armed while ALT HOLD holds, else Lit.
double ApproachLightState(const SourceVariable* source);
// NAV, BC, LOC: Dark when off; when on, Armed while HDG HOLD, ATT or LVL
// holds, else Lit. Reads the flags as the lights before it in the element
// order left them.
double LateralLightState(const SourceVariable* source);

// The hold-light rule for one flag: records whether the light is on in *flag
// (1 or 0) and returns Lit or Dark.
double RecordHoldLight(int32_t* flag, double value);

// HDG HOLD, ALT HOLD, LVL and ATT: one rule, each instance bound to its own
// HoldFlags member.
template <int32_t HoldFlags::*kFlag>
double HoldLightState(const SourceVariable* source) {
    return RecordHoldLight(&(gMcp.hold_flags.*kFlag), source->value);
}
