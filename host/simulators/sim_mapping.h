// The mapping between the host's variables and events and a simulator's
// properties, read from a file the user may replace. One rule a line; '#'
// starts a comment:
//
//   var ID PATH [scale K] [offset B]   variable ID reads PATH's number as
//                                      value * K + B (K 1, B 0 by default)
//   light ID PATH VALUE                variable ID is 1 while PATH holds
//                                      VALUE (words compare as text), else 0
//   set EVENT PATH VALUE               event EVENT writes VALUE to PATH
//   toggle EVENT PATH ON [OFF]         PATH becomes ON, or OFF ("" unless
//                                      given) when it holds ON already
//   step EVENT PATH DELTA [wrap|clamp LOW HIGH]
//                                      PATH's number moves by DELTA, then is
//                                      wrapped into [LOW, HIGH) or clamped
//                                      into [LOW, HIGH]
//   none EVENT REASON                  the event changes nothing: the reason
//                                      is logged the first time it comes
//
// IDs are decimal host variable numbers, EVENTs 0x-prefixed hexadecimal event
// numbers; "" is an empty value. An event may have several lines: they act in
// order (a disengage bar clearing several locks).
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace panel {

struct VariableRule {
    uint32_t variable = 0;
    size_t property = 0;  // index into SimMapping::properties
    bool light = false;   // a light: 1 while the property holds `value`
    std::string value;
    double scale = 1.0;  // a number: property * scale + offset
    double offset = 0.0;
    int line = 0;
};

enum class EventAction : uint8_t {
    kSet,
    kToggle,
    kStep,
    kNone
};

enum class StepLimit : uint8_t {
    kNone,
    kWrap,
    kClamp
};

struct EventRule {
    uint32_t event = 0;
    EventAction action = EventAction::kNone;
    size_t property = 0;  // not for kNone
    std::string value;    // kSet's value, kToggle's ON; kNone's reason
    std::string off;      // kToggle's OFF
    double delta = 0.0;   // kStep
    StepLimit limit = StepLimit::kNone;
    double low = 0.0;
    double high = 0.0;
    int line = 0;
};

struct SimMapping {
    std::vector<std::string> properties;  // every path the rules name, once each
    std::vector<VariableRule> variables;
    std::vector<EventRule> events;
};

// Reads a mapping. False with every bad line in *errors ("line N: what"): an
// unknown rule, a malformed or non-finite number, one beyond +-1e9 (a scale
// nearer 0 than 1e-9), a path that does not start with '/', a
// scale of 0, an empty or reversed range, a variable given two rules.
bool ParseSimMapping(std::string_view text, SimMapping* mapping, std::vector<std::string>* errors);

// The host value of a variable rule for the property's text: a light's 1 or
// 0; a finite number converted, "true"/"false" as 1/0, and 0 for an empty
// text (a property with no value, or none at all). False, with *host_value
// untouched, for any other text (a word, "nan", "inf", "1e400") and for a
// number whose conversion is no finite double: nothing the host could show.
bool HostValue(const VariableRule& rule, std::string_view property_text, double* host_value);
// The property text that makes a variable rule read host_value: the number
// converted back; a light's VALUE for non-zero, "" for 0.
std::string PropertyText(const VariableRule& rule, double host_value);
// The text an event rule writes, given the property's current text. False
// for kNone.
bool ActionResult(const EventRule& rule, std::string_view current, std::string* result);
// A number as the properties are given it: the shortest text that reads back
// the same ("90", "0.35", "-1500").
std::string PropertyNumber(double value);

}  // namespace panel
