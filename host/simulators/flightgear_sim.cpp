// The FlightGear side of the simulator seam.
#include "host/simulators/flightgear_sim.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>

#include "host/commands/command_line.h"
#include "host/commands/input_file.h"
#include "common/printable.h"
#include "host/simulators/host_model.h"

namespace panel {

namespace {

constexpr size_t kMaxMappingBytes = 1 << 20;

// Milliseconds on the monotonic clock, so echo deadlines and pacing do not jump when the wall
// clock is set; for example tv_sec 5 and tv_nsec 250000000 give 5250.
int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The event's number from HexNumber, followed by its name in parentheses when EventName knows it;
// an unknown number gets no parentheses, since EventName returns "" for it.
std::string EventTitle(uint32_t event_id) {
    const char* name = EventName(event_id);
    return "event " + HexNumber(event_id) + (*name != '\0' ? std::string(" (") + name + ")" : std::string());
}

// How long a write waits for FlightGear to send it back before what
// FlightGear sends for the property is taken again whatever it is.
constexpr int64_t kEchoWaitMs = 1000;

// The same value: the same text, or the same number however FlightGear writes it.
bool SameValue(std::string_view a, std::string_view b) {
    // Identical texts match at once; otherwise both must parse as reals and be equal, so "5" and
    // "5.0" match, while a word and a different word do not.
    if (a == b) return true;
    double x = 0, y = 0;
    return ParseReal(a, &x) && ParseReal(b, &y) && x == y;
}

}  // namespace

// link_ is built from mapping_.properties after mapping_ has been moved in, which holds because
// mapping_ is declared before link_; values_, unanswered_ and variables_of_ get one slot per
// property.
FlightGearSimulator::FlightGearSimulator(VariableTable& table, SimMapping mapping, Log log)
    : table_(table),
      mapping_(std::move(mapping)),
      log_(std::move(log)),
      link_(mapping_.properties, this),
      values_(mapping_.properties.size()),
      unanswered_(mapping_.properties.size()),
      variables_of_(mapping_.properties.size()) {
    // variables_of_ lists, for each property, the indices of the variable rules that read it;
    // places_ gets one table place per rule, in the same order as mapping_.variables.
    for (size_t i = 0; i < mapping_.variables.size(); ++i) {
        variables_of_[mapping_.variables[i].property].push_back(i);
        places_.push_back(table_.PlaceOf(mapping_.variables[i].variable));
    }
}

// A linear search over keys already said; each list gains at most one entry per distinct event or
// property.
void FlightGearSimulator::SayOnce(std::vector<uint64_t>* said, uint64_t key, const std::string& text) {
    if (std::find(said->begin(), said->end(), key) != said->end()) return;
    said->push_back(key);
    log_(text);
}

bool FlightGearSimulator::SetPeer(const std::string& host, int port, std::string* error) {
    // On failure status_.name keeps its previous text.
    if (!link_.SetPeer(host, port, error)) return false;
    status_.name = "FlightGear at " + link_.peer_name();
    return true;
}

void FlightGearSimulator::LinkMessage(const std::string& text) {
    status_.message = text;
    log_("flightgear: " + text);
}

void FlightGearSimulator::TakeValue(size_t property, std::string_view text) {
    // A text one of the property's variables cannot take (a word, "nan",
    // "inf", a number that overflows when converted) changes none of them,
    // nor what the property's next step builds on.
    double value = 0.0;
    // The first pass only checks that every rule of the property accepts the text, so a refusal by
    // any one of them returns before values_ or any variable changes.
    for (size_t rule : variables_of_[property]) {
        if (HostValue(mapping_.variables[rule], text, &value)) continue;
        SayOnce(&said_values_, property,
                "flightgear: " + Printable(mapping_.properties[property]) + " holds \"" +
                    Printable(std::string(text.substr(0, 40))) +
                    "\", which is no finite number; its variables keep their values");
        return;
    }
    std::string& kept = values_[property];
    // The text is stored only when it differs from the kept one.
    if (kept != text) kept.assign(text.data(), text.size());
    // What the simulator holds comes into the panel within the range each
    // variable may hold.
    for (size_t rule : variables_of_[property]) {
        // This conversion was already accepted in the first pass.
        HostValue(mapping_.variables[rule], text, &value);
        VariableRange range;
        // A variable with a known range is clamped into it: a selected heading of 370 becomes 360,
        // and a selected altitude of -50 becomes 0; a variable with no range is stored as
        // converted.
        if (FindVariableRange(mapping_.variables[rule].variable, &range))
            value = std::clamp(value, range.low, range.high);
        table_.SetAt(places_[rule], value);
    }
}

void FlightGearSimulator::PropertyValue(size_t property, std::string_view value) {
    Unanswered& write = unanswered_[property];
    // While a write is unanswered, a value other than the written text is dropped until the
    // deadline; a matching value, or any value after the deadline, clears the wait and is taken.
    if (write.until_ms != 0) {
        if (!SameValue(value, write.text) && MonotonicMs() < write.until_ms) return;
        write.until_ms = 0;  // answered, or waited for long enough
    }
    TakeValue(property, value);
}

void FlightGearSimulator::PropertyMissing(size_t property) {
    SayOnce(&said_properties_, property,
            "flightgear: FlightGear has no property " + Printable(mapping_.properties[property]) +
                "; what the mapping reads from it is 0 until it is set");
    // The empty text goes through TakeValue like any value, so the same refusal check applies to
    // it.
    TakeValue(property, "");
}

void FlightGearSimulator::Write(size_t property, const std::string& text) {
    // Compared with the last known text before sending, because FlightGear echoes only a change:
    // waiting for an echo of an unchanged value would drop real values for up to kEchoWaitMs.
    const bool changes = !SameValue(values_[property], text);
    if (!link_.Set(property, text)) {
        // Said once per outage; LinkDown clears unsent_said_ so the next outage is reported again.
        if (!unsent_said_) {
            unsent_said_ = true;
            log_("flightgear: not connected; the panel's changes are not sent until the link is back");
        }
        return;
    }
    // FlightGear sends back only a change.
    if (changes) unanswered_[property] = {text, MonotonicMs() + kEchoWaitMs};
    // Taken at once so that a second knob step, before FlightGear answers, builds on this value
    // rather than on the old one.
    TakeValue(property, text);
}

bool FlightGearSimulator::Apply(uint32_t event_id) {
    bool ruled = false;
    // Every rule for the event runs in mapping order, so one event can write several properties;
    // ActionResult builds each text from the property's last known value.
    for (const EventRule& rule : mapping_.events) {
        if (rule.event != event_id) continue;
        ruled = true;
        std::string text;
        if (!ActionResult(rule, values_[rule.property], &text)) {
            SayOnce(&said_events_, event_id,
                    "flightgear: " + EventTitle(event_id) + " changes nothing: " + Printable(rule.value));
            continue;
        }
        Write(rule.property, text);
    }
    if (!ruled)
        SayOnce(&said_events_, event_id,
                "flightgear: " + EventTitle(event_id) + " has no rule in the mapping; it changes nothing");
    // True whether or not a rule matched or changed anything.
    return true;
}

void FlightGearSimulator::Set(uint32_t id, double value) {
    // Only the first variable rule naming id is used; the loop returns after it.
    for (size_t i = 0; i < mapping_.variables.size(); ++i) {
        const VariableRule& rule = mapping_.variables[i];
        if (rule.variable != id) continue;
        // A light given 0 clears its property only when that holds the
        // light's own value: turning HDG off leaves another heading mode alone.
        if (rule.light && value == 0.0 && values_[rule.property] != rule.value) {
            table_.SetAt(places_[i], 0.0);
            return;
        }
        Write(rule.property, PropertyText(rule, value));
        return;
    }
    table_.Set(id, value);  // a variable the simulator has no property for stays the panel's own
}

// One pass of the link at the current time, with no waiting.
void FlightGearSimulator::Exchange() { link_.Service(MonotonicMs()); }

void FlightGearSimulator::Pace(int timeout_ms) {
    const int64_t until = MonotonicMs() + timeout_ms;
    // Waits on the link for at most the time left, then services it, until timeout_ms has passed;
    // each pass re-reads the clock, so early wake-ups just loop.
    for (int64_t now = MonotonicMs(); now < until; now = MonotonicMs()) {
        link_.Wait(now, int(until - now));
        link_.Service(MonotonicMs());
    }
}

bool AwaitSimulator(Simulator& simulator, int timeout_ms, bool (*give_up)()) {
    const int64_t until = MonotonicMs() + timeout_ms;
    while (!simulator.Ready() && MonotonicMs() < until && (give_up == nullptr || !give_up())) simulator.Pace(20);
    return simulator.Ready();
}

bool LoadSimMapping(const std::string& path, SimMapping* mapping, std::string* error) {
    std::string text;
    if (!ReadInputFile(path, "the mapping", kMaxMappingBytes, &text, error)) return false;
    std::vector<std::string> errors;
    if (ParseSimMapping(text, mapping, &errors)) return true;
    // Cleared so that *error holds only the parse lines, each prefixed with the path and joined by
    // newlines.
    error->clear();
    for (const std::string& line : errors) *error += (error->empty() ? "" : "\n") + Printable(path) + ": " + line;
    return false;
}

std::unique_ptr<Simulator> OpenSimulator(const std::string& sim, const std::string& mapping_file, HostModel& model,
                                         Simulator::Log log, std::string* error) {
    if (sim == "builtin") {
        // The built-in model takes no mapping: builtin together with a mapping file is refused.
        if (mapping_file.empty()) return std::make_unique<BuiltInModel>(model);
        *error = "--mapping is for a simulator: give --sim flightgear too";
        return nullptr;
    }
    const std::string kName = "flightgear";
    // The text must start with "flightgear" and either end there or go on with ':', so
    // "flightgearx" is refused.
    if (sim.compare(0, kName.size(), kName) != 0 || (sim.size() > kName.size() && sim[kName.size()] != ':')) {
        *error = "--sim takes builtin or flightgear[:HOST:PORT], not \"" + Printable(sim) + "\"";
        return nullptr;
    }
    std::string host = "127.0.0.1";
    int port = kDefaultFlightGearPort;
    if (sim.size() > kName.size()) {
        const std::string rest = sim.substr(kName.size() + 1);
        // The last colon splits host from port, so a bracketed IPv6 host keeps its own colons:
        // "[::1]:5500" gives host "::1" and port 5500; a colon at 0 means an empty host and is
        // refused.
        const size_t colon = rest.rfind(':');
        int64_t parsed = 0;
        if (colon == std::string::npos || colon == 0 ||
            !ParseWhole(std::string_view(rest).substr(colon + 1), 1, 65535, &parsed)) {
            *error =
                "--sim flightgear:HOST:PORT needs a host and a port from 1 to 65535, not \"" + Printable(rest) + "\"";
            return nullptr;
        }
        host = rest.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        port = int(parsed);
    }
    SimMapping mapping;
    // An empty mapping_file means the default mapping path GAUGE_DEFAULT_MAPPING.
    if (!LoadSimMapping(mapping_file.empty() ? std::string(GAUGE_DEFAULT_MAPPING) : mapping_file, &mapping, error))
        return nullptr;
    auto simulator = std::make_unique<FlightGearSimulator>(model.variables(), std::move(mapping), std::move(log));
    if (!simulator->SetPeer(host, port, error)) return nullptr;
    return simulator;
}

}  // namespace panel
