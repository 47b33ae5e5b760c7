// The panel flying FlightGear: the host's variables follow the properties a
// mapping names (pushed by the property link as they change, written into
// the host's variable table by place), and the panel's events become
// property writes. Runs on the host's thread: the link
// is serviced in Exchange(), once a cycle, without blocking.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/simulators/property_link.h"
#include "host/simulators/sim_mapping.h"
#include "host/simulators/simulator.h"

namespace panel {

constexpr int kDefaultFlightGearPort = 5401;
constexpr int kAwaitSimulatorMs = 10000;  // how long a start file or script waits for the link

class FlightGearSimulator : public Simulator, private PropertyListener {
public:
    // log gets the link's messages and the events that change nothing.
    FlightGearSimulator(VariableTable& table, SimMapping mapping, Log log);

    // Where FlightGear's property server listens; false with the reason.
    bool SetPeer(const std::string& host, int port, std::string* error);

    bool Apply(uint32_t event_id) override;
    void Set(uint32_t id, double value) override;
    void Exchange() override;
    void Pace(int timeout_ms) override;
    const SimulatorStatus& Status() const override { return status_; }
    bool Ready() const override { return link_.connected() && link_.answered(); }

    // The last text seen for a property of the mapping ("" before any).
    const std::string& PropertyValueText(size_t property) const { return values_[property]; }
    const SimMapping& mapping() const { return mapping_; }

private:
    void PropertyValue(size_t property, std::string_view value) override;
    void PropertyMissing(size_t property) override;
    void LinkMessage(const std::string& text) override;
    void LinkUp() override { status_.connected = true; }
    void LinkDown() override {
        status_.connected = false;
        unsent_said_ = false;
        for (Unanswered& write : unanswered_) write.until_ms = 0;  // the link reads every property again
    }

    // Writes text to a property: sent, remembered, and the variables that
    // read it updated at once (so that repeated steps build on each other
    // before FlightGear answers).
    void Write(size_t property, const std::string& text);
    void TakeValue(size_t property, std::string_view text);
    // Says a line once per key (an event or a property).
    void SayOnce(std::vector<uint64_t>* said, uint64_t key, const std::string& text);

    VariableTable& table_;
    SimMapping mapping_;
    std::vector<uint32_t> places_;  // in the table, by variable rule
    Log log_;
    PropertyLink link_;
    std::vector<std::string> values_;  // by property
    // The last text written to each property while FlightGear has not yet
    // sent it back. Until it does (or until_ms passes), what FlightGear sends
    // for the property is the echo of an earlier write, or a value the write
    // on its way replaces: taking it would undo the panel's latest change,
    // and the next step of a knob would build on the old value.
    struct Unanswered {
        std::string text;
        int64_t until_ms = 0;  // 0: nothing unanswered
    };
    std::vector<Unanswered> unanswered_;                   // by property
    std::vector<std::vector<size_t>> variables_of_;        // variable rules by property
    std::vector<uint64_t> said_events_, said_properties_;  // what was said once
    std::vector<uint64_t> said_values_;                    // properties that held a value refused, said once
    bool unsent_said_ = false;                             // "not connected" said since the link went down
    SimulatorStatus status_{"FlightGear", false, ""};
};

// Reads a mapping file. False with every problem in *error, each line
// "FILE: line N: what".
bool LoadSimMapping(const std::string& path, SimMapping* mapping, std::string* error);

// Paces the simulator until its link is up and the first values are in, at
// most timeout_ms, or until give_up (when given) says so; whether it is
// connected.
bool AwaitSimulator(Simulator& simulator, int timeout_ms, bool (*give_up)() = nullptr);

// "--sim" values: "builtin" (the host's model) or "flightgear[:HOST:PORT]"
// (default 127.0.0.1 and kDefaultFlightGearPort). Makes the simulator for the
// host's model (FlightGear writes its table), with the mapping file (empty:
// the default mapping; the built-in model takes none). Null with the reason
// in *error.
std::unique_ptr<Simulator> OpenSimulator(const std::string& sim, const std::string& mapping_file, HostModel& model,
                                         Simulator::Log log, std::string* error);

}  // namespace panel
