// The mapping file reader and the arithmetic of its rules.
#include "host/simulators/sim_mapping.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "host/commands/command_line.h"

namespace panel {

namespace {

using Words = std::vector<std::string>;

// State of one ParseSimMapping call. property_index gives a repeated path its first index, and
// variable_line refuses a second rule for a variable, naming the line of the first.
struct MappingReading {
    SimMapping& mapping;
    int line = 0;
    std::string error;
    // Looked up at every rule: by hash, so that a file of many rules reads in
    // time linear in its length.
    std::unordered_map<std::string, size_t> property_index;  // index in mapping.properties
    std::unordered_map<uint32_t, int> variable_line;         // the line that gave a variable its rule
};

// Stores the message and returns false, so a parser can end with return Fail(...).
bool Fail(MappingReading& r, std::string what) {
    r.error = std::move(what);
    return false;
}

// The index of a path in the mapping's property list, added when new.
bool Property(const std::string& path, MappingReading& r, size_t* index) {
    // A path of "/" alone is refused, as is any character from space down or above '~'.
    if (path.size() < 2 || path[0] != '/') return Fail(r, "a property path starts with '/': \"" + path + "\"");
    for (char c : path)
        if (c <= ' ' || c > '~') return Fail(r, "a property path holds no blank or control character");
    auto& properties = r.mapping.properties;
    // The current size is the candidate index: "/a", "/b", "/a" get 0, 1, 0, and only the first
    // two are appended.
    const auto [found, added] = r.property_index.emplace(path, properties.size());
    if (added) properties.push_back(path);
    *index = found->second;
    return true;
}

// Unlike a path, a value may hold a space.
bool Value(const std::string& word, MappingReading& r) {
    for (char c : word)
        if (c < ' ' || c > '~') return Fail(r, "a value holds printable characters only");
    return true;
}

// Variable 0 and numbers past UINT32_MAX are refused. A variable is recorded only by
// AddVariableRule, so a rule that fails later on its line does not claim it.
bool Variable(const std::string& word, MappingReading& r, uint32_t* id) {
    int64_t parsed = 0;
    if (!ParseWhole(word, 1, UINT32_MAX, &parsed))
        return Fail(r, "a variable is a whole number from 1: \"" + word + "\"");
    const auto other = r.variable_line.find(uint32_t(parsed));
    if (other != r.variable_line.end())
        return Fail(r, "variable " + word + " has a rule already, on line " + std::to_string(other->second));
    *id = uint32_t(parsed);
    return true;
}

void AddVariableRule(const VariableRule& rule, MappingReading& r) {
    r.variable_line.emplace(rule.variable, rule.line);
    r.mapping.variables.push_back(rule);
}

bool Event(const std::string& word, MappingReading& r, EventRule* rule) {
    if (!ParseHex32(word, &rule->event))
        return Fail(r, "an event is a number written 0x and hexadecimal: \"" + word + "\"");
    rule->line = r.line;
    return true;
}

// The largest magnitude of a number in a mapping: far past any unit
// conversion, offset or knob step, and far enough below the largest double
// that the arithmetic of the rules stays finite for every value a host
// variable may hold.
constexpr double kMaxMappingNumber = 1e9;

// The negated comparison also refuses NaN and infinities, which fail every comparison or exceed
// the bound.
bool Number(const std::string& word, const char* what, MappingReading& r, double* value) {
    if (!ParseReal(word, value)) return Fail(r, std::string(what) + " is a number: \"" + word + "\"");
    if (!(fabs(*value) <= kMaxMappingNumber))
        return Fail(r, std::string(what) + " is a number from -1e9 to 1e9: \"" + word + "\"");
    return true;
}

// After the path come keyword and number pairs in either order, each at most once; an odd word
// left over is a keyword without its number.
bool ParseVar(const Words& w, MappingReading& r) {
    VariableRule rule;
    if (!Variable(w[0], r, &rule.variable) || !Property(w[1], r, &rule.property)) return false;
    bool scaled = false, offset = false;
    for (size_t i = 2; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) return Fail(r, "\"" + w[i] + "\" needs a number after it");
        if (w[i] == "scale" && !scaled) {
            if (!Number(w[i + 1], "a scale", r, &rule.scale)) return false;
            // Zero and magnitudes below 1e-9 are refused because PropertyText divides by the
            // scale.
            if (rule.scale == 0.0) return Fail(r, "a scale of 0 reads every value as the offset");
            if (fabs(rule.scale) < 1.0 / kMaxMappingNumber)
                return Fail(r, "a scale is at least 1e-9 from 0: \"" + w[i + 1] + "\"");
            scaled = true;
        } else if (w[i] == "offset" && !offset) {
            if (!Number(w[i + 1], "an offset", r, &rule.offset)) return false;
            offset = true;
        } else {
            return Fail(r, "expected \"scale K\" or \"offset B\" (each once), not \"" + w[i] + "\"");
        }
    }
    rule.line = r.line;
    AddVariableRule(rule, r);
    return true;
}

bool ParseLight(const Words& w, MappingReading& r) {
    VariableRule rule;
    if (!Variable(w[0], r, &rule.variable) || !Property(w[1], r, &rule.property) || !Value(w[2], r)) return false;
    rule.light = true;
    rule.value = w[2];
    rule.line = r.line;
    AddVariableRule(rule, r);
    return true;
}

bool ParseSet(const Words& w, MappingReading& r) {
    EventRule rule;
    if (!Event(w[0], r, &rule) || !Property(w[1], r, &rule.property) || !Value(w[2], r)) return false;
    rule.action = EventAction::kSet;
    rule.value = w[2];
    r.mapping.events.push_back(rule);
    return true;
}

// OFF is empty when omitted; an ON equal to OFF is refused because toggling would never change the
// property.
bool ParseToggle(const Words& w, MappingReading& r) {
    EventRule rule;
    if (!Event(w[0], r, &rule) || !Property(w[1], r, &rule.property) || !Value(w[2], r)) return false;
    if (w.size() > 3 && !Value(w[3], r)) return false;
    rule.action = EventAction::kToggle;
    rule.value = w[2];
    rule.off = w.size() > 3 ? w[3] : "";
    if (rule.value == rule.off) return Fail(r, "a toggle's ON and OFF are the same");
    r.mapping.events.push_back(rule);
    return true;
}

bool ParseStep(const Words& w, MappingReading& r) {
    EventRule rule;
    if (!Event(w[0], r, &rule) || !Property(w[1], r, &rule.property) || !Number(w[2], "a step", r, &rule.delta))
        return false;
    rule.action = EventAction::kStep;
    if (w.size() == 3) {
        r.mapping.events.push_back(rule);
        return true;
    }
    // Only 3 or 6 words are accepted, so a limit keyword missing either bound fails here.
    if (w.size() != 6 || (w[3] != "wrap" && w[3] != "clamp"))
        return Fail(r, "expected \"wrap LOW HIGH\" or \"clamp LOW HIGH\" after the step");
    rule.limit = w[3] == "wrap" ? StepLimit::kWrap : StepLimit::kClamp;
    if (!Number(w[4], "LOW", r, &rule.low) || !Number(w[5], "HIGH", r, &rule.high)) return false;
    // LOW below HIGH keeps the span of a wrap positive, so fmod never divides by 0.
    if (!(rule.low < rule.high)) return Fail(r, "LOW must be below HIGH");
    r.mapping.events.push_back(rule);
    return true;
}

bool ParseNone(const Words& w, MappingReading& r) {
    EventRule rule;
    if (!Event(w[0], r, &rule)) return false;
    rule.action = EventAction::kNone;
    // w[1] is the trimmed rest of the line, the REASON; ActionResult writes nothing for this
    // action.
    rule.value = w[1];
    r.mapping.events.push_back(rule);
    return true;
}

// Each entry pairs a verb with its word counts, its usage text and its parser; "none" takes the
// trimmed rest of the line as its REASON.
const Verb<MappingReading> kMappingVerbs[] = {
    // clang-format off
    {"var",    {2, kAnyNumber, RestOfLine::kNone},    "var ID PATH [scale K] [offset B]",                  ParseVar},
    {"light",  {3, 0,          RestOfLine::kNone},    "light ID PATH VALUE",                               ParseLight},
    {"set",    {3, 0,          RestOfLine::kNone},    "set EVENT PATH VALUE",                              ParseSet},
    {"toggle", {3, 1,          RestOfLine::kNone},    "toggle EVENT PATH ON [OFF]",                        ParseToggle},
    {"step",   {3, 3,          RestOfLine::kNone},    "step EVENT PATH DELTA [wrap LOW HIGH | clamp LOW HIGH]", ParseStep},
    {"none",   {1, 0,          RestOfLine::kTrimmed}, "none EVENT REASON",                                 ParseNone},
    // clang-format on
};

// A property's number, as FlightGear writes it (perhaps with a '+').
bool IsNumber(std::string_view text, double* value) {
    // Only one '+' is removed; "++1" is left as "+1" for ParseReal.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return ParseReal(text, value);
}

}  // namespace

// Clears both outputs, reads every line and collects each line's error rather than stopping at the
// first. It returns true only with no errors; on failure the mapping may still hold the rules read
// so far.
bool ParseSimMapping(std::string_view text, SimMapping* mapping, std::vector<std::string>* errors) {
    *mapping = SimMapping{};
    errors->clear();
    MappingReading reading{*mapping, 0, {}, {}, {}};
    ForEachLine(text, [&](int number, std::string_view line) {
        Words arguments;
        std::string problem;
        const Verb<MappingReading>* verb = ReadVerb<MappingReading>(line, {kMappingVerbs}, true, &arguments, &problem);
        // Set before parsing so that Fail's messages and each rule's line refer to this line.
        reading.line = number;
        if (verb != nullptr && !verb->parse(arguments, reading)) problem = reading.error;
        if (!problem.empty()) errors->push_back(LineError(number, problem));
    });
    return errors->empty();
}

// A light reads 1 only on an exact match. Otherwise "true" is 1, and "false" or empty is 0. A
// property of 1500 with scale 0.3048 and offset 0 gives 457.2, and a non-finite product is
// refused.
bool HostValue(const VariableRule& rule, std::string_view property_text, double* host_value) {
    if (rule.light) {
        *host_value = property_text == rule.value ? 1.0 : 0.0;
        return true;
    }
    double value = 0.0;
    if (property_text == "true")
        value = 1.0;
    else if (property_text != "false" && !property_text.empty() && !IsNumber(property_text, &value))
        return false;
    const double converted = value * rule.scale + rule.offset;
    if (!std::isfinite(converted)) return false;
    *host_value = converted;
    return true;
}

// The inverse of HostValue: 457.2 with scale 0.3048 gives about 1500. A light writes its value
// when nonzero, else empty text.
std::string PropertyText(const VariableRule& rule, double host_value) {
    if (rule.light) return host_value != 0.0 ? rule.value : std::string();
    return PropertyNumber((host_value - rule.offset) / rule.scale);
}

// Gives the text an event writes, or false for "none". A wrap from 0 to 360 takes 355 plus 10 to
// 5, takes 5 minus 10 to 355, and takes 350 plus 10 to 0. A clamp holds the value within LOW and
// HIGH.
bool ActionResult(const EventRule& rule, std::string_view current, std::string* result) {
    switch (rule.action) {
        case EventAction::kSet: *result = rule.value; return true;
        case EventAction::kToggle: *result = current == rule.value ? rule.off : rule.value; return true;
        case EventAction::kStep: {
            double value = 0.0;
            // Text that is not a number, including empty text, counts as 0.
            if (!IsNumber(current, &value)) value = 0.0;
            value += rule.delta;
            if (rule.limit == StepLimit::kWrap) {
                const double span = rule.high - rule.low;
                value = fmod(value - rule.low, span);
                if (value < 0.0) value += span;
                value += rule.low;
            } else if (rule.limit == StepLimit::kClamp) {
                value = std::clamp(value, rule.low, rule.high);
            }
            // Twelve significant digits drop the binary noise of repeated
            // steps (0.1 + 0.2) and keep every value a knob reaches.
            char rounded[32];
            // 0.1 + 0.2 = 0.30000000000000004 prints as "0.3" and is written as 0.3.
            snprintf(rounded, sizeof rounded, "%.12g", value);
            *result = PropertyNumber(strtod(rounded, nullptr));
            return true;
        }
        case EventAction::kNone: return false;
    }
    return false;
}

// std::to_chars writes the shortest text that reads back to the same double, so 0.5 gives "0.5".
std::string PropertyNumber(double value) {
    // -0.0 compares equal to 0.0, so both give "0".
    if (value == 0.0) return "0";  // and not "-0"
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace panel
