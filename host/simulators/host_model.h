// The host's flight variables and the model of the autopilot that reacts to
// the events the gauges send. Variables are 64-bit floats by HostVariableId,
// kept in a flat table (variable_table.h); one that was never set reads 0.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "host/simulators/host_events.h"
#include "host/simulators/variable_table.h"

namespace panel {

// The host variables the gauges read, by HostVariableId: the one place the
// host and its tests name them.
enum HostVariableId : uint32_t {
    kVarSelectedCourse = 45,
    kVarCmd = 103,      // autopilot command
    kVarLvl = 104,      // wing leveler
    kVarNav = 105,      // navigation hold
    kVarHdgHold = 106,  // heading hold
    kVarSelectedHeading = 107,
    kVarAltHold = 108,  // altitude hold
    kVarSelectedAltitude = 109,
    kVarAtt = 110,  // attitude hold
    kVarApp = 111,  // approach
    kVarLoc = 112,  // localizer
    kVarBc = 113,   // back course
    kVarYawDamper = 114,
    kVarSpd = 115,  // speed hold
    kVarSelectedAirspeed = 116,
    kVarMch = 117,  // Mach hold
    kVarSelectedMach = 118,
    kVarVs = 119,  // vertical speed hold
    kVarSelectedVerticalSpeed = 120,
    kVarAutothrottleArm = 123,
    kVarToga = 124,            // take-off/go-around
    kVarAltitudeSecond = 335,  // the ALT window's second variable
};

class HostModel {
public:
    double Get(uint32_t id) const { return variables_.Get(id); }
    void Set(uint32_t id, double value) { variables_.Set(id, value); }
    // Every variable that has been given a value, with its value, by id.
    std::vector<std::pair<uint32_t, double>> values() const { return variables_.SetVariables(); }

    // The table the variables are kept in, for readers that read by place.
    VariableTable& variables() { return variables_; }
    const VariableTable& variables() const { return variables_; }

    // Acts on a HostEventId as the host's autopilot does. Returns false, and
    // changes nothing, for an event the model does not know.
    bool Apply(uint32_t event_id);

private:
    VariableTable variables_;
};

// The host's names for the variables the gauges read and for the events the
// model knows ("" for others), for logs and views.
const char* VariableName(uint32_t id);
std::vector<uint32_t> KnownVariables();  // the variables the gauges read, by id
// The values a variable the gauges read may hold, low to high inclusive;
// false for any other id.
struct VariableRange {
    double low = 0.0;
    double high = 0.0;
};
bool FindVariableRange(uint32_t id, VariableRange* range);
const char* EventName(uint32_t event_id);

}  // namespace panel
