// What the host's variables and events go through: the host's own autopilot
// model (the default), or a simulator the panel flies. The variables live in
// the host's table (HostModel), which the gauges read every cycle; a
// simulator takes the panel's events and writes what changed into the table.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "host/simulators/host_model.h"

namespace panel {

// How the page and the terminal see the simulator.
struct SimulatorStatus {
    std::string name;       // "built-in", "FlightGear at HOST:PORT"
    bool connected = true;  // false while the link is down
    std::string message;    // the latest word on the link, "" for none
    bool operator==(const SimulatorStatus&) const = default;
};

class Simulator {
public:
    using Log = std::function<void(const std::string& message)>;
    virtual ~Simulator() = default;

    // An event the panel sent, from a gauge or from outside. False when it is
    // not one the simulator knows: the host logs it. An event it knows but
    // cannot act on is logged by the simulator itself, once.
    virtual bool Apply(uint32_t event_id) = 0;
    // A variable given from outside the panel: a script's var line, the
    // browser's variable form.
    virtual void Set(uint32_t id, double value) = 0;
    // Once a cycle, before the gauges run: takes in what the simulator
    // changed. Never blocks, and allocates nothing when nothing changed.
    virtual void Exchange() {}
    // Waits timeout_ms, taking in what the simulator sends meanwhile; scripts
    // pace their frames with it. The built-in model has nothing to wait for.
    virtual void Pace(int timeout_ms) { (void)timeout_ms; }
    // Kept by the simulator and changed only when the link's state does:
    // reading it each cycle costs no allocation.
    virtual const SimulatorStatus& Status() const = 0;
    // Connected, with the first values read.
    virtual bool Ready() const { return true; }
};

// The host's own autopilot model acting on the table.
class BuiltInModel : public Simulator {
public:
    explicit BuiltInModel(HostModel& table) : table_(table) {}
    bool Apply(uint32_t event_id) override { return table_.Apply(event_id); }
    void Set(uint32_t id, double value) override { table_.Set(id, value); }
    const SimulatorStatus& Status() const override { return kStatus; }

private:
    inline static const SimulatorStatus kStatus{"built-in", true, ""};
    HostModel& table_;
};

}  // namespace panel
