// The simulator mapping: the file's rules, the line a bad rule is reported
// on, the arithmetic of conversions and steps, and the shipped default
// mapping against the host's own variables and events.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/simulators/flightgear_sim.h"
#include "host/simulators/host_events.h"
#include "host/simulators/host_model.h"
#include "host/simulators/sim_mapping.h"

namespace panel {
namespace {

// Parses a mapping that the test expects to be valid, printing the first error if it is not.
SimMapping Parse(const std::string& text) {
    SimMapping mapping;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseSimMapping(text, &mapping, &errors)) << (errors.empty() ? "" : errors[0]);
    return mapping;
}

// Each rule kind fills its own fields. A rule names its property by index into properties, which
// holds each path once, in order of first use.
TEST(SimMapping, ReadsEachKindOfRule) {
    const SimMapping mapping = Parse(
        "# a comment\n"
        "var 107 /a/heading scale 2 offset -1   # trailing comment\n"
        "light 106 /a/lock dg-heading-hold\n"
        "set 0x10244 /a/lock \"\"\n"
        "toggle 0x10106 /a/lock dg-heading-hold\n"
        "toggle 0x10107 /b/bool true false\n"
        "step 0x10157 /a/heading 1 wrap 0 360\n"
        "step 0x10164 /c 100\n"
        "none 0x10145 no such mode here\n");
    // /a/lock is used three times but listed once, as index 1, which is the index the light rule
    // refers to.
    ASSERT_EQ(mapping.properties, (std::vector<std::string>{"/a/heading", "/a/lock", "/b/bool", "/c"}));
    ASSERT_EQ(mapping.variables.size(), 2u);
    EXPECT_EQ(mapping.variables[0].variable, 107u);
    // "scale 2 offset -1" reads a property text t as 2*t - 1.
    EXPECT_EQ(mapping.variables[0].scale, 2.0);
    EXPECT_EQ(mapping.variables[0].offset, -1.0);
    EXPECT_FALSE(mapping.variables[0].light);
    // A light rule gives 1 when the property text equals its value and 0 otherwise, as the
    // conversion cases show.
    EXPECT_TRUE(mapping.variables[1].light);
    EXPECT_EQ(mapping.variables[1].property, 1u);
    EXPECT_EQ(mapping.variables[1].value, "dg-heading-hold");
    ASSERT_EQ(mapping.events.size(), 6u);
    // Events are kept in file order: set, toggle, toggle, step, step, none.
    EXPECT_EQ(mapping.events[0].action, EventAction::kSet);
    // The quoted "" gives an empty value, so this set rule clears the property.
    EXPECT_EQ(mapping.events[0].value, "");
    // A toggle with two words switches between them; with one word it switches between that word
    // and empty text.
    EXPECT_EQ(mapping.events[2].off, "false");
    EXPECT_EQ(mapping.events[3].limit, StepLimit::kWrap);
    EXPECT_EQ(mapping.events[3].high, 360.0);
    // A step with no limit clause adds freely.
    EXPECT_EQ(mapping.events[4].limit, StepLimit::kNone);
    EXPECT_EQ(mapping.events[5].action, EventAction::kNone);
    EXPECT_EQ(mapping.events[5].value, "no such mode here");
    EXPECT_EQ(mapping.events[5].line, 9);
}

struct BadLine {
    // The line placed third, between good lines.
    const char* line;
    const char* says;  // part of the message
};

void PrintTo(const BadLine& bad, std::ostream* out) { *out << testing::PrintToString(std::string(bad.line)); }

class BadMappingLine : public testing::TestWithParam<BadLine> {};

// Every bad line is reported with its number, the good lines around it
// notwithstanding.
TEST_P(BadMappingLine, IsAnErrorNamingItsLine) {
    const std::string text = std::string("var 107 /ok\n\n") + GetParam().line + "\nvar 109 /ok/too\n";
    SimMapping mapping;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseSimMapping(text, &mapping, &errors));
    ASSERT_EQ(errors.size(), 1u);
    // rfind at position 0 checks the prefix, and find checks that the key phrase appears anywhere
    // in the message.
    EXPECT_EQ(errors[0].rfind("line 3: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(GetParam().says), std::string::npos) << errors[0];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, BadMappingLine,
    testing::Values(
        BadLine{"variable 107 /x",                     "unknown command"},
        BadLine{"var 107",                             "expected \"var ID PATH"},
        BadLine{"var x /a",                            "a variable is a whole number"},
        BadLine{"var 0 /a",                            "a variable is a whole number"},
        BadLine{"var 107 /a",                          "variable 107 has a rule already, on line 1"},
        BadLine{"var 120 a/b",                         "starts with '/'"},
        BadLine{"var 120 /a scale 0",                  "a scale of 0"},
        BadLine{"var 120 /a scale",                    "needs a number"},
        BadLine{"var 120 /a scale 2 scale 3",          "each once"},
        BadLine{"var 120 /a offset x",                 "an offset is a number"},
        BadLine{"var 120 /a gain 2",                   "\"scale K\" or \"offset B\""},
        BadLine{"light 120 /a",                        "expected \"light ID PATH VALUE\""},
        BadLine{"set 10244 /a x",                      "0x and hexadecimal"},
        BadLine{"set 0x10244 /a \"x\\x01\"",           "printable"},
        BadLine{"toggle 0x10106 /a on on",             "ON and OFF are the same"},
        BadLine{"step 0x10157 /a one",                 "a step is a number"},
        BadLine{"step 0x10157 /a 1 wrap 360 0",        "LOW must be below HIGH"},
        BadLine{"step 0x10157 /a 1 bounce 0 360",      "\"wrap LOW HIGH\" or \"clamp LOW HIGH\""},
        BadLine{"step 0x10157 /a 1 wrap 0",            "\"wrap LOW HIGH\" or \"clamp LOW HIGH\""},
        BadLine{"step 0x10157 /a 1 clamp 0 inf",       "HIGH is a number"},
        BadLine{"var 120 /a scale 1e308",              "a scale is a number from -1e9 to 1e9"},
        BadLine{"var 120 /a scale -1e10",              "a scale is a number from -1e9 to 1e9"},
        BadLine{"var 120 /a scale nan",                "a scale is a number"},
        BadLine{"var 120 /a scale 1e-300",             "a scale is at least 1e-9 from 0"},
        BadLine{"var 120 /a offset 1e308",             "an offset is a number from -1e9 to 1e9"},
        BadLine{"var 120 /a offset -inf",              "an offset is a number"},
        BadLine{"step 0x10157 /a 1e400",               "a step is a number"},
        BadLine{"step 0x10157 /a 1e300",               "a step is a number from -1e9 to 1e9"},
        BadLine{"step 0x10157 /a 1 clamp -1e308 0",    "LOW is a number from -1e9 to 1e9"},
        BadLine{"none 0x10145",                        "expected \"none EVENT REASON\""},
        BadLine{"set 0x10244 \"/a b\" 1",              "no blank"}));
// clang-format on

TEST(SimMapping, ReportsEveryBadLineNotOnlyTheFirst) {
    SimMapping mapping;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseSimMapping("var 1 /a\nbogus\nvar 2 /b\nvar 2 /c\n", &mapping, &errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("line 4: ", 0), 0u);
}

struct ValueCase {
    // A one-rule mapping.
    const char* rule;
    // The text the simulator holds for the property.
    const char* property_text;
    // What HostValue must give.
    double host_value;
};

void PrintTo(const ValueCase& value, std::ostream* out) {
    *out << testing::PrintToString(std::string(value.rule)) << " reading "
         << testing::PrintToString(std::string(value.property_text));
}

class VariableConversion : public testing::TestWithParam<ValueCase> {};

// HostValue reads the text as a number, with "true" as 1 and "false" or empty as 0, then applies
// text*scale + offset. "scale 60 offset 5" reading "2" gives 2*60+5 = 125, and scale 3.28084 on
// "1000" gives 3280.84.
TEST_P(VariableConversion, ReadsThePropertyAsTheHostValue) {
    const SimMapping mapping = Parse(GetParam().rule);
    ASSERT_EQ(mapping.variables.size(), 1u);
    // The sentinel shows up in the failure message if HostValue returns true without writing.
    double value = -12345;
    EXPECT_TRUE(HostValue(mapping.variables[0], GetParam().property_text, &value));
    EXPECT_DOUBLE_EQ(value, GetParam().host_value) << GetParam().rule << " <- \"" << GetParam().property_text << "\"";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, VariableConversion,
    testing::Values(
        ValueCase{"var 107 /p",                     "123.5",           123.5},
        ValueCase{"var 107 /p",                     "-1500",           -1500},
        ValueCase{"var 107 /p",                     "+7",                  7},
        ValueCase{"var 107 /p",                     "true",                1},
        ValueCase{"var 107 /p",                     "false",               0},
        ValueCase{"var 107 /p",                     "",                    0},
        ValueCase{"var 109 /p scale 3.28084",       "1000",          3280.84},
        ValueCase{"var 109 /p scale 60 offset 5",   "2",                 125},
        ValueCase{"light 106 /p dg-heading-hold",   "dg-heading-hold",     1},
        ValueCase{"light 106 /p dg-heading-hold",   "wing-leveler",        0},
        ValueCase{"light 106 /p dg-heading-hold",   "",                    0},
        ValueCase{"light 106 /p true",              "true",                1}));
// clang-format on

// A property text that is no finite number, or whose conversion is none,
// gives no host value at all (and not 0, which the panel would show).
TEST(SimMapping, TextThatIsNoFiniteNumberGivesNoHostValue) {
    // The second rule multiplies by 1e9. Texts that are themselves finite, like 1e300 or -1.7e308,
    // then overflow past the double range, so they are refused as well.
    const SimMapping mapping = Parse("var 107 /p\nvar 109 /q scale 1e9 offset 5\n");
    const struct {
        size_t rule;
        const char* text;
    } kRefused[] = {{0, "nan"},    {0, "-nan"},   {0, "inf"},     {0, "-Infinity"}, {0, "1e400"},
                    {0, "-1e400"}, {0, "12abc"},  {0, "altitude"}, {0, "+inf"},     {1, "1e300"},
                    {1, "-1.7e308"}};
    for (const auto& refused : kRefused) {
        // A refusal must leave the output alone: the sentinel 777 has to survive every case.
        double value = 777;
        EXPECT_FALSE(HostValue(mapping.variables[refused.rule], refused.text, &value))
            << "rule " << refused.rule << " took \"" << refused.text << "\" as " << value;
        EXPECT_EQ(value, 777) << refused.text;
    }
}

// PropertyText undoes the conversion: (125 - 5) / 60 = 2, printed as "2". A round trip through
// 1234.5 comes back unchanged. A light rule prints its value for 1 and empty text for 0.
TEST(SimMapping, PropertyTextIsTheConversionBack) {
    const SimMapping mapping = Parse("var 109 /p scale 60 offset 5\nlight 106 /q dg-heading-hold\n");
    EXPECT_EQ(PropertyText(mapping.variables[0], 125), "2");
    double value = 0;
    EXPECT_TRUE(HostValue(mapping.variables[0], PropertyText(mapping.variables[0], 1234.5), &value));
    EXPECT_DOUBLE_EQ(value, 1234.5);
    EXPECT_EQ(PropertyText(mapping.variables[1], 1), "dg-heading-hold");
    EXPECT_EQ(PropertyText(mapping.variables[1], 0), "");
}

struct ActionCase {
    // A one-event mapping.
    const char* rule;
    // The property's text before the event.
    const char* current;
    // The text ActionResult must produce.
    const char* result;
};

void PrintTo(const ActionCase& action, std::ostream* out) {
    *out << testing::PrintToString(std::string(action.rule)) << " at "
         << testing::PrintToString(std::string(action.current));
}

class EventActionResult : public testing::TestWithParam<ActionCase> {};

// ActionResult builds the text to write from the current one. A wrapping step stays in [LOW,
// HIGH): 359+1 gives 0, 725+1 = 726 gives 726-720 = 6, and an empty text reads as 0, so 0-1 gives
// 359. A clamping step stops at the bounds: 49950+100 gives 50000.
TEST_P(EventActionResult, WritesWhatTheRuleSays) {
    const SimMapping mapping = Parse(GetParam().rule);
    ASSERT_EQ(mapping.events.size(), 1u);
    std::string result;
    // Every rule here writes something, so ActionResult must return true.
    ASSERT_TRUE(ActionResult(mapping.events[0], GetParam().current, &result));
    EXPECT_EQ(result, GetParam().result) << GetParam().rule << " from \"" << GetParam().current << "\"";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, EventActionResult,
    testing::Values(
        ActionCase{"step 0x1 /p 1 wrap 0 360",         "100",             "101"},
        ActionCase{"step 0x1 /p 1 wrap 0 360",         "359",             "0"},
        ActionCase{"step 0x1 /p 1 wrap 0 360",         "359.5",           "0.5"},
        ActionCase{"step 0x1 /p -1 wrap 0 360",        "0",               "359"},
        ActionCase{"step 0x1 /p -1 wrap 0 360",        "",                "359"},
        ActionCase{"step 0x1 /p 1 wrap 0 360",         "725",             "6"},
        ActionCase{"step 0x1 /p 100 clamp 0 50000",    "49950",           "50000"},
        ActionCase{"step 0x1 /p -100 clamp 0 50000",   "50",              "0"},
        ActionCase{"step 0x1 /p -100 clamp -8000 6000", "-7950",          "-8000"},
        ActionCase{"step 0x1 /p 0.1",                  "0.2",             "0.3"},
        ActionCase{"step 0x1 /p 1 clamp 40 399",       "junk",            "40"},
        ActionCase{"toggle 0x1 /p dg-heading-hold",    "",                "dg-heading-hold"},
        ActionCase{"toggle 0x1 /p dg-heading-hold",    "wing-leveler",    "dg-heading-hold"},
        ActionCase{"toggle 0x1 /p dg-heading-hold",    "dg-heading-hold", ""},
        ActionCase{"toggle 0x1 /p true false",         "true",            "false"},
        ActionCase{"set 0x1 /p \"\"",                  "altitude-hold",   ""},
        ActionCase{"set 0x1 /p 5",                     "4",               "5"}));
// clang-format on

TEST(SimMapping, NoneRuleWritesNothing) {
    // A none rule makes ActionResult return false and leaves result as it was.
    const SimMapping mapping = Parse("none 0x10145 no take-off mode\n");
    std::string result = "untouched";
    EXPECT_FALSE(ActionResult(mapping.events[0], "", &result));
    EXPECT_EQ(result, "untouched");
}

// The shipped mapping reads, names only variables the gauges read and
// events the host knows, and gives every event a rule: an event the generic
// autopilot cannot act on says so instead of vanishing.
TEST(DefaultMapping, CoversTheHostsVariablesAndEvents) {
    SimMapping mapping;
    std::string error;
    // GAUGE_DEFAULT_MAPPING is the path of the shipped mapping file.
    ASSERT_TRUE(LoadSimMapping(GAUGE_DEFAULT_MAPPING, &mapping, &error)) << error;
    // Every variable rule must name a variable from KnownVariables, and every event rule an event
    // IsHostEvent accepts.
    const std::vector<uint32_t> known = KnownVariables();
    for (const VariableRule& rule : mapping.variables)
        EXPECT_NE(std::find(known.begin(), known.end(), rule.variable), known.end())
            << "line " << rule.line << ": variable " << rule.variable << " is none the gauges read";
    for (const EventRule& rule : mapping.events)
        EXPECT_TRUE(IsHostEvent(rule.event)) << "line " << rule.line << ": event " << std::hex << rule.event;
    // Every host event needs some rule, and a none rule counts.
    for (uint32_t event : kHostEvents) {
        const bool ruled = std::any_of(mapping.events.begin(), mapping.events.end(),
                                       [&](const EventRule& rule) { return rule.event == event; });
        EXPECT_TRUE(ruled) << "event " << std::hex << event << " (" << EventName(event) << ") has no rule";
    }
}

struct SimOption {
    // What follows --sim.
    const char* value;
    const char* error;  // part of the message; "" when it is taken
};

void PrintTo(const SimOption& option, std::ostream* out) { *out << "--sim " << option.value; }

class SimulatorOption : public testing::TestWithParam<SimOption> {};

TEST_P(SimulatorOption, IsTakenOrRefusedWithTheReason) {
    // The log callback discards messages, and the empty mapping path leaves the choice of mapping
    // to OpenSimulator.
    HostModel table;
    std::string error;
    std::unique_ptr<Simulator> simulator = OpenSimulator(
        GetParam().value, "", table, [](const std::string&) {}, &error);
    // With no expected error, a simulator must come back. Otherwise it must be null, and the error
    // must hold the phrase.
    if (*GetParam().error == '\0') {
        EXPECT_NE(simulator, nullptr) << error;
    } else {
        EXPECT_EQ(simulator, nullptr);
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, SimulatorOption,
    testing::Values(
        SimOption{"builtin",                    ""},
        SimOption{"flightgear",                 ""},
        SimOption{"flightgear:127.0.0.1:5501",  ""},
        SimOption{"flightgear:localhost:5501",  ""},
        SimOption{"flightgear:[::1]:5501",      ""},
        SimOption{"flightgear:127.0.0.1",       "needs a host and a port"},
        SimOption{"flightgear:127.0.0.1:0",     "needs a host and a port"},
        SimOption{"flightgear:127.0.0.1:70000", "needs a host and a port"},
        SimOption{"flightgear::5501",           "needs a host and a port"},
        SimOption{"flightgears",                "--sim takes builtin or flightgear"},
        SimOption{"xplane",                     "--sim takes builtin or flightgear"}));
// clang-format on

TEST(SimMapping, LoadNamesTheFileAndEachBadLine) {
    const std::string path = ::testing::TempDir() + "/bad.mapping";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("var 107 /ok\nstep 0x10157 /a 1 wrap 0\n", file);
    fclose(file);
    SimMapping mapping;
    std::string error;
    EXPECT_FALSE(LoadSimMapping(path, &mapping, &error));
    EXPECT_EQ(error.rfind(path + ": line 2: ", 0), 0u) << error;
    HostModel table;
    // Opening the flightgear simulator with the bad mapping fails and passes on the line number.
    EXPECT_EQ(OpenSimulator(
                  "flightgear", path, table, [](const std::string&) {}, &error),
              nullptr);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // builtin refuses any mapping path and says why.
    EXPECT_EQ(OpenSimulator(
                  "builtin", path, table, [](const std::string&) {}, &error),
              nullptr);
    EXPECT_NE(error.find("--mapping is for a simulator"), std::string::npos) << error;
}

}  // namespace
}  // namespace panel
