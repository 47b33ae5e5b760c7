// The autopilot model: which variable each event moves, and how.
#include "host/host_model.h"

#include <math.h>

#include <algorithm>
#include <iterator>

namespace {

// A knob event: adds step to the variable, then wraps it into the
// variable's range [low, high) or clamps it into [low, high], and rounds it
// to 1/per_unit when per_unit is not 0 (so that repeated 0.01 steps stay on
// two decimals).
struct StepRule {
    const char* name;
    uint32_t event;
    uint32_t variable;
    // Added per event; negative for the decrease events.
    double step;
    bool wraps;
    // 0 leaves the value unrounded; 100 rounds it to hundredths.
    double per_unit;
};

// clang-format off
const StepRule kStepRules[] = {
    //  name                               event    var    step   wraps  per_unit
    {"heading select, increase",          0x10157, 107,    1.0,  true,    0.0},
    {"heading select, decrease",          0x10158, 107,   -1.0,  true,    0.0},
    {"altitude select, increase",         0x10164, 109,  100.0,  false,   0.0},
    {"altitude select, decrease",         0x10165, 109, -100.0,  false,   0.0},
    {"course select, increase",           0x1007F,  45,    1.0,  true,    0.0},
    {"course select, decrease",           0x1007E,  45,   -1.0,  true,    0.0},
    {"vertical speed select, increase",   0x10166, 120,  100.0,  false,   0.0},
    {"vertical speed select, decrease",   0x10167, 120, -100.0,  false,   0.0},
    {"airspeed select, increase",         0x10168, 116,    1.0,  false,   0.0},
    {"airspeed select, decrease",         0x10169, 116,   -1.0,  false,   0.0},
    {"Mach select, increase",             0x1017C, 118,   0.01,  false, 100.0},
    {"Mach select, decrease",             0x1017D, 118,  -0.01,  false, 100.0},
};
// Ties the table to a fixed count of rules: adding or removing a row needs this count changed too.
static_assert(std::size(kStepRules) == 12);

// A mode event: the variable goes from 0 to 1, or from anything else to 0.
struct ToggleRule {
    const char* name;
    uint32_t event;
    uint32_t variable;
};

const ToggleRule kToggleRules[] = {
    {"autopilot command (CMD)", 0x1002C, 103},
    {"wing leveler (LVL)", 0x100BF, 104},
    {"navigation hold (NAV)", 0x100C1, 105},
    {"heading hold (HDG HOLD)", 0x10106, 106},
    {"altitude hold (ALT HOLD)", 0x10107, 108},
    {"attitude hold (ATT)", 0x100BA, 110},
    {"approach (APP)", 0x100BC, 111},
    {"localizer (LOC)", 0x100BB, 112},
    {"back course (BC)", 0x100C0, 113},
    {"yaw damper (Y/D)", 0x10101, 114},
    {"speed hold (SPD)", 0x10163, 115},
    {"Mach hold (MCH)", 0x1017B, 117},
    {"vertical speed hold (V/S)", 0x10162, 119},
    {"autothrottle arm (A/T)", 0x10144, 123},
    {"take-off/go-around (TOGA)", 0x10145, 124},
};
// Likewise fixed, at 15 rules.
static_assert(std::size(kToggleRules) == 15);

// A disengage event: each listed variable becomes 0 (the list ends at 0).
struct ClearRule {
    const char* name;
    uint32_t event;
    // Ten fixed slots. Aggregate initialisation sets the unused ones to 0, which Apply skips, so a
    // rule clears at most ten variables.
    uint32_t variables[10];
};

const ClearRule kClearRules[] = {
    {"autopilot disengage",    0x10244, {103}},
    {"autopilot modes off",    0x100FF, {104, 105, 106, 108, 110, 111, 112, 113, 119}},
    {"autothrottle modes off", 0x10216, {115, 117, 124}},
};
static_assert(std::size(kClearRules) == 3);
// clang-format on

double Stepped(const StepRule& rule, double value) {
    // Every step rule's variable has a row in kVariables, so the range is found.
    VariableRange range;
    FindVariableRange(rule.variable, &range);
    value += rule.step;
    if (rule.wraps) {
        const double span = range.high - range.low;
        // fmod keeps the sign of its first operand, so a result below low comes back negative and
        // is moved up by span. Heading 0 minus 1 gives fmod(-1, 360) = -1, then 359; heading 359
        // plus 1 gives fmod(360, 360) = 0.
        value = fmod(value - range.low, span);
        if (value < 0.0) value += span;
        value += range.low;
    } else {
        // Both clamped ends are reachable: altitude 49950 plus 100 gives 50000, whereas a wrapping
        // value of 360 becomes 0.
        value = std::clamp(value, range.low, range.high);
    }
    // Rounding comes after the clamp, and the Mach ends 0.40 and 0.95 are on two decimals, so
    // rounding cannot leave the range. In binary floating point, 0.40 + 0.01 is
    // 0.41000000000000003, which rounds back to 0.41.
    if (rule.per_unit != 0.0) value = round(value * rule.per_unit) / rule.per_unit;
    return value;
}

// The host variables the gauges read, with the values each may hold: the
// selected values within the ends of their knobs (a heading or course of 360
// is north, as the HDG window shows it), the modes 0 (off) or 1 (on).
struct VariableRow {
    uint32_t id;
    const char* name;
    double low;
    double high;
};

// clang-format off
const VariableRow kVariables[] = {
    {45,  "selected course",                        0.0,   360.0},
    {103, "autopilot command (CMD)",                0.0,     1.0},
    {104, "wing leveler (LVL)",                     0.0,     1.0},
    {105, "navigation hold (NAV)",                  0.0,     1.0},
    {106, "heading hold (HDG HOLD)",                0.0,     1.0},
    {107, "selected heading",                       0.0,   360.0},
    {108, "altitude hold (ALT HOLD)",               0.0,     1.0},
    {109, "selected altitude",                      0.0, 50000.0},
    {110, "attitude hold (ATT)",                    0.0,     1.0},
    {111, "approach (APP)",                         0.0,     1.0},
    {112, "localizer (LOC)",                        0.0,     1.0},
    {113, "back course (BC)",                       0.0,     1.0},
    {114, "yaw damper (Y/D)",                       0.0,     1.0},
    {115, "speed hold (SPD)",                       0.0,     1.0},
    {116, "selected airspeed",                    100.0,   399.0},
    {117, "Mach hold (MCH)",                        0.0,     1.0},
    {118, "selected Mach number",                   0.40,    0.95},
    {119, "vertical speed hold (V/S)",              0.0,     1.0},
    {120, "selected vertical speed",            -8000.0,  6000.0},
    {123, "autothrottle armed (A/T)",               0.0,     1.0},
    {124, "take-off/go-around (TOGA)",              0.0,     1.0},
    {335, "altitude, second ALT window variable",   0.0, 50000.0},
};
// clang-format on
static_assert(std::size(kVariables) == 22);

}  // namespace

// A linear scan of the 22 rows; the first row with the id wins.
const char* VariableName(uint32_t id) {
    for (const VariableRow& row : kVariables)
        if (row.id == id) return row.name;
    return "";
}

// On no match, *range is left as the caller had it.
bool FindVariableRange(uint32_t id, VariableRange* range) {
    for (const VariableRow& row : kVariables) {
        if (row.id == id) {
            *range = {row.low, row.high};
            return true;
        }
    }
    return false;
}

// Ids come out in table order, which is ascending.
std::vector<uint32_t> KnownVariables() {
    std::vector<uint32_t> ids;
    for (const VariableRow& row : kVariables) ids.push_back(row.id);
    return ids;
}

// Searches the step, toggle and clear tables in that order and names the first rule with the
// event.
const char* EventName(uint32_t event_id) {
    for (const StepRule& rule : kStepRules)
        if (rule.event == event_id) return rule.name;
    for (const ToggleRule& rule : kToggleRules)
        if (rule.event == event_id) return rule.name;
    for (const ClearRule& rule : kClearRules)
        if (rule.event == event_id) return rule.name;
    return "";
}

double HostModel::Get(uint32_t id) const {
    // Uses find rather than operator[], so reading a never-set variable does not add it to
    // values().
    auto found = values_.find(id);
    return found != values_.end() ? found->second : 0.0;
}

// Inserts the variable or overwrites its value.
void HostModel::Set(uint32_t id, double value) { values_[id] = value; }

// The tables are tried in the same order as in EventName, and the first rule with the event is
// applied. A step reads an unset variable as 0: the first airspeed increase gives 0 + 1, which is
// clamped up to 100, and the first heading decrease gives 359.
bool HostModel::Apply(uint32_t event_id) {
    for (const StepRule& rule : kStepRules)
        if (rule.event == event_id) {
            Set(rule.variable, Stepped(rule, Get(rule.variable)));
            return true;
        }
    for (const ToggleRule& rule : kToggleRules)
        if (rule.event == event_id) {
            // Only an exact 0 becomes 1; any other value, 0.5 or -1 included, becomes 0.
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
