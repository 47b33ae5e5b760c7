// The autopilot model: which variable each event moves, and how.
#include "host/simulators/host_model.h"

#include <math.h>

#include <algorithm>
#include <iterator>

namespace panel {

namespace {

// A knob event: adds step to the variable, then wraps it into the
// variable's range [low, high) or clamps it into [low, high], and rounds it
// to 1/per_unit when per_unit is not 0 (so that repeated 0.01 steps stay on
// two decimals).
struct StepRule {
    const char* name;
    HostEventId event;
    HostVariableId variable;
    double step;
    // wraps picks wrapping into [low, high) over clamping into [low, high].
    bool wraps;
    // 0 means no rounding; 100 rounds to hundredths.
    double per_unit;
};

// clang-format off
const StepRule kStepRules[] = {
    // name                             event                         variable                      step  wraps  per_unit
    {"heading select, increase",        kEventHeadingIncrease,        kVarSelectedHeading,           1.0, true,    0.0},
    {"heading select, decrease",        kEventHeadingDecrease,        kVarSelectedHeading,          -1.0, true,    0.0},
    {"altitude select, increase",       kEventAltitudeIncrease,       kVarSelectedAltitude,        100.0, false,   0.0},
    {"altitude select, decrease",       kEventAltitudeDecrease,       kVarSelectedAltitude,       -100.0, false,   0.0},
    {"course select, increase",         kEventCourseIncrease,         kVarSelectedCourse,            1.0, true,    0.0},
    {"course select, decrease",         kEventCourseDecrease,         kVarSelectedCourse,           -1.0, true,    0.0},
    {"vertical speed select, increase", kEventVerticalSpeedIncrease,  kVarSelectedVerticalSpeed,   100.0, false,   0.0},
    {"vertical speed select, decrease", kEventVerticalSpeedDecrease,  kVarSelectedVerticalSpeed,  -100.0, false,   0.0},
    {"airspeed select, increase",       kEventAirspeedIncrease,       kVarSelectedAirspeed,          1.0, false,   0.0},
    {"airspeed select, decrease",       kEventAirspeedDecrease,       kVarSelectedAirspeed,         -1.0, false,   0.0},
    {"Mach select, increase",           kEventMachIncrease,           kVarSelectedMach,             0.01, false, 100.0},
    {"Mach select, decrease",           kEventMachDecrease,           kVarSelectedMach,            -0.01, false, 100.0},
};
// The count is asserted so that adding or removing a rule without updating the count fails to
// compile.
static_assert(std::size(kStepRules) == 12);

// A mode event: the variable goes from 0 to 1, or from anything else to 0.
struct ToggleRule {
    const char* name;
    HostEventId event;
    HostVariableId variable;
};

// Each mode event has exactly one toggle rule here.
const ToggleRule kToggleRules[] = {
    {"autopilot command (CMD)",    kEventCmd,             kVarCmd},
    {"wing leveler (LVL)",         kEventLvl,             kVarLvl},
    {"navigation hold (NAV)",      kEventNav,             kVarNav},
    {"heading hold (HDG HOLD)",    kEventHdgHold,         kVarHdgHold},
    {"altitude hold (ALT HOLD)",   kEventAltHold,         kVarAltHold},
    {"attitude hold (ATT)",        kEventAtt,             kVarAtt},
    {"approach (APP)",             kEventApp,             kVarApp},
    {"localizer (LOC)",            kEventLoc,             kVarLoc},
    {"back course (BC)",           kEventBc,              kVarBc},
    {"yaw damper (Y/D)",           kEventYawDamper,       kVarYawDamper},
    {"speed hold (SPD)",           kEventSpd,             kVarSpd},
    {"Mach hold (MCH)",            kEventMch,             kVarMch},
    {"vertical speed hold (V/S)",  kEventVs,              kVarVs},
    {"autothrottle arm (A/T)",     kEventAutothrottleArm, kVarAutothrottleArm},
    {"take-off/go-around (TOGA)",  kEventToga,            kVarToga},
};
static_assert(std::size(kToggleRules) == 15);

// A disengage event: each listed variable becomes 0 (the list ends at 0).
struct ClearRule {
    const char* name;
    HostEventId event;
    // The longest list has 9 entries, so every list ends with at least one zero slot from
    // aggregate initialisation.
    HostVariableId variables[10];
};

const ClearRule kClearRules[] = {
    {"autopilot disengage",    kEventAutopilotDisengage,   {kVarCmd}},
    {"autopilot modes off",    kEventAutopilotModesOff,    {kVarLvl, kVarNav, kVarHdgHold, kVarAltHold, kVarAtt,
                                                            kVarApp, kVarLoc, kVarBc, kVarVs}},
    {"autothrottle modes off", kEventAutothrottleModesOff, {kVarSpd, kVarMch, kVarToga}},
};
static_assert(std::size(kClearRules) == 3);
// clang-format on

double Stepped(const StepRule& rule, double value) {
    VariableRange range;
    // Every variable named in kStepRules has a row in kVariables, so range is always filled here.
    FindVariableRange(rule.variable, &range);
    value += rule.step;
    // Wrapping: a heading of 359 plus 1 gives fmod(360, 360) = 0; a heading of 0 minus 1 gives -1,
    // which is moved up by the span to 359.
    if (rule.wraps) {
        const double span = range.high - range.low;
        value = fmod(value - range.low, span);
        if (value < 0.0) value += span;
        value += range.low;
    } else {
        // Clamping: an altitude of 49950 plus 100 gives 50050, held at 50000; a Mach of 0.95 plus
        // 0.01 stays 0.95.
        value = std::clamp(value, range.low, range.high);
    }
    // Removes floating drift: 0.79 plus 0.01 may land just off 0.80, and round(80.0...) / 100
    // brings it back to 0.8.
    if (rule.per_unit != 0.0) value = round(value * rule.per_unit) / rule.per_unit;
    return value;
}

// The host variables the gauges read, with the values each may hold: the
// selected values within the ends of their knobs (a heading or course of 360
// is north, as the HDG window shows it), the modes 0 (off) or 1 (on).
struct VariableRow {
    // low and high are the ends passed to clamping and wrapping, and the range FindVariableRange
    // reports.
    HostVariableId id;
    const char* name;
    double low;
    double high;
};

// clang-format off
const VariableRow kVariables[] = {
    {kVarSelectedCourse,        "selected course",                          0.0,   360.0},
    {kVarCmd,                   "autopilot command (CMD)",                  0.0,     1.0},
    {kVarLvl,                   "wing leveler (LVL)",                       0.0,     1.0},
    {kVarNav,                   "navigation hold (NAV)",                    0.0,     1.0},
    {kVarHdgHold,               "heading hold (HDG HOLD)",                  0.0,     1.0},
    {kVarSelectedHeading,       "selected heading",                         0.0,   360.0},
    {kVarAltHold,               "altitude hold (ALT HOLD)",                 0.0,     1.0},
    {kVarSelectedAltitude,      "selected altitude",                        0.0, 50000.0},
    {kVarAtt,                   "attitude hold (ATT)",                      0.0,     1.0},
    {kVarApp,                   "approach (APP)",                           0.0,     1.0},
    {kVarLoc,                   "localizer (LOC)",                          0.0,     1.0},
    {kVarBc,                    "back course (BC)",                         0.0,     1.0},
    {kVarYawDamper,             "yaw damper (Y/D)",                         0.0,     1.0},
    {kVarSpd,                   "speed hold (SPD)",                         0.0,     1.0},
    {kVarSelectedAirspeed,      "selected airspeed",                      100.0,   399.0},
    {kVarMch,                   "Mach hold (MCH)",                          0.0,     1.0},
    {kVarSelectedMach,          "selected Mach number",                     0.40,    0.95},
    {kVarVs,                    "vertical speed hold (V/S)",                0.0,     1.0},
    {kVarSelectedVerticalSpeed, "selected vertical speed",              -8000.0,  6000.0},
    {kVarAutothrottleArm,       "autothrottle armed (A/T)",                 0.0,     1.0},
    {kVarToga,                  "take-off/go-around (TOGA)",                0.0,     1.0},
    {kVarAltitudeSecond,        "altitude, second ALT window variable",     0.0, 50000.0},
};
// clang-format on
static_assert(std::size(kVariables) == 22);

}  // namespace

const char* VariableName(uint32_t id) {
    for (const VariableRow& row : kVariables)
        if (row.id == id) return row.name;
    // An id with no row gets the empty name.
    return "";
}

// On false *range is left as it was.
bool FindVariableRange(uint32_t id, VariableRange* range) {
    for (const VariableRow& row : kVariables) {
        if (row.id == id) {
            *range = {row.low, row.high};
            return true;
        }
    }
    return false;
}

std::vector<uint32_t> KnownVariables() {
    std::vector<uint32_t> ids;
    // The ids come in kVariables order.
    for (const VariableRow& row : kVariables) ids.push_back(row.id);
    return ids;
}

const char* EventName(uint32_t event_id) {
    // Searched step, toggle, then clear rules; any other number gets "".
    for (const StepRule& rule : kStepRules)
        if (rule.event == event_id) return rule.name;
    for (const ToggleRule& rule : kToggleRules)
        if (rule.event == event_id) return rule.name;
    for (const ClearRule& rule : kClearRules)
        if (rule.event == event_id) return rule.name;
    return "";
}

bool HostModel::Apply(uint32_t event_id) {
    // The first matching rule wins, in step, toggle, clear order; an event with no rule returns
    // false and changes nothing.
    for (const StepRule& rule : kStepRules)
        if (rule.event == event_id) {
            Set(rule.variable, Stepped(rule, Get(rule.variable)));
            return true;
        }
    for (const ToggleRule& rule : kToggleRules)
        if (rule.event == event_id) {
            // Any nonzero value counts as on, so 0.5 also goes to 0.
            Set(rule.variable, Get(rule.variable) != 0.0 ? 0.0 : 1.0);
            return true;
        }
    for (const ClearRule& rule : kClearRules)
        if (rule.event == event_id) {
            for (uint32_t variable : rule.variables)
                if (variable != 0) Set(variable, 0.0);
            return true;
        }
    return false;
}

}  // namespace panel
