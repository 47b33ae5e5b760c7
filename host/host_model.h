// The host's flight variables and the model of the autopilot that reacts to
// the events the gauges send. Variables are 64-bit floats by HostVariableId;
// one that was never set reads 0.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

class HostModel {
public:
    double Get(uint32_t id) const;
    void Set(uint32_t id, double value);
    // Every variable that has been given a value, by id.
    const std::map<uint32_t, double>& values() const { return values_; }

    // Acts on a HostEventId as the host's autopilot does. Returns false, and
    // changes nothing, for an event the model does not know.
    bool Apply(uint32_t event_id);

private:
    std::map<uint32_t, double> values_;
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
