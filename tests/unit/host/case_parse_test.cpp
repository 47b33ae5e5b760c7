// The case files' language: every scenario line means the same in a case,
// the cases' own commands, and the structure of a file of cases.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/commands/commands.h"

namespace panel {
namespace {

// The gauges in the order kLoads loads them. The scenario parser is handed this list, while a case
// must get it by loading each short name, which has to resolve to the full name at the same
// position.
const std::vector<std::string> kPanel = {"TLX-M410-MCP-v3s", "TLX-M410-NDSW-2K-v1s", "TLX-M410-ENSW-2K-v1s",
                                         "TLX-M410-FDSW-2K-v1s", "Other"};
// A case that loads the panel's gauges in the panel's order.
const char kLoads[] = "case c\nload MCP\nload NDSW\nload ENSW\nload FDSW\nload Other\n";
constexpr int kLoadLines = 6;

// One line of each scenario verb, and some bad ones.
const char* const kScenarioLines[] = {
    "var 107 359.5",
    "var 4294967295 -1e-3",
    "event 0x1017C",
    "click MCP 10 20",
    "click TLX-M410-NDSW-2K-v1s 0 8191",
    "hold ENSW 3 4 5",
    "hover Other 1 2",
    "frame",
    "frame 7",
    "install FDSW",
    "kill Other",
    "failure electrical off",
    "lighting 0.25",
    "select -14 on",
    "write NDPassData 30 Range=#8 ",
    "write PassData 0 \"a\\0b\"",
    "dump",
    "png out dir/panel.png  # comment",
    "outline on",
    "hold MCP 1 2 100001",
    "write PassData 11 x",
    "lighting 2",
    "png",
};

// Reads one scenario line as a scenario and inside a case.
void ReadBoth(const std::string& line, std::vector<Command>* scenario, std::vector<std::string>* scenario_errors,
              std::vector<CaseScript>* cases, std::vector<std::string>* case_errors) {
    // The closing "end" line ends the case cleanly, so only the tested line can add an error.
    ParseScenario(line + "\n", kPanel, scenario, scenario_errors);
    ParseCases(kLoads + line + "\nend\n", cases, case_errors);
}

TEST(CaseParseTest, EveryScenarioLineMeansTheSameInACase) {
    // Holds the verbs of lines that parsed, so the end of the test can check that each scenario
    // verb was exercised.
    std::set<std::string> verbs;
    for (const char* line : kScenarioLines) {
        SCOPED_TRACE(line);
        std::vector<Command> scenario;
        std::vector<CaseScript> cases;
        std::vector<std::string> scenario_errors, case_errors;
        ReadBoth(line, &scenario, &scenario_errors, &cases, &case_errors);
        // A bad line must be refused by both readers or by neither, with the same number of
        // errors.
        ASSERT_EQ(scenario_errors.size(), case_errors.size());
        if (!scenario_errors.empty()) {
            // The same reason, on the line where the case has it.
            const std::string what = scenario_errors[0].substr(scenario_errors[0].find(": ") + 2);
            EXPECT_EQ(case_errors[0], "line " + std::to_string(kLoadLines + 1) + ": " + what);
            continue;
        }
        ASSERT_EQ(scenario.size(), 1u);
        ASSERT_EQ(cases.size(), 1u);
        ASSERT_EQ(cases[0].gauges, kPanel);
        const Command& a = scenario[0];
        // The case's commands begin with its five loads, so the tested command is the last one.
        const Command& b = cases[0].commands.back();
        verbs.insert(a.verb);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_STREQ(a.verb, b.verb);
        // Line numbers may differ only by the six lines in front of the tested one.
        EXPECT_EQ(a.line + kLoadLines, b.line);
        // Every field either parser fills is compared, so a verb whose two readings disagree in
        // any one of them fails here.
        EXPECT_EQ(a.gauge, b.gauge);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.selection, b.selection);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.on, b.on);
        EXPECT_EQ(a.block, b.block);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.text, b.text);
    }
    // Only lines that parsed fed the set, so a scenario verb shown only by a bad line still counts
    // as missing.
    for (const Verb<CommandReading>& verb : ScenarioVerbs())
        EXPECT_EQ(verbs.count(verb.name), 1u) << "no line above shows the scenario verb " << verb.name;
}

TEST(CaseParseTest, CasesGroupTheirCommandsAndGauges) {
    std::vector<CaseScript> cases;
    std::vector<std::string> errors;
    // The file mixes a comment, a blank line, indented commands, trailing comments and both
    // hexadecimal prefixes.
    ASSERT_TRUE(
        ParseCases("# two cases\n"
                   "case first\n"
                   "  load NDSW\n"
                   "  load TLX-M410-MCP-v3s\n"
                   "  click-area MCP 49        # by record\n"
                   "  generate NDSW 4294967295\n"
                   "  expect-events 0x10157 0X1\n"
                   "  expect-events\n"
                   "end\n"
                   "\n"
                   "case second\n"
                   "  load MCP\n"
                   "  expect-image MCP 27 -3\n"
                   "  expect-text MCP 6 \" 1500\"\n"
                   "  expect-text MCP 7 1500 # literal\n"
                   "  expect-background MCP 594 96\n"
                   "  expect-zero NDPassData 40 60\n"
                   "  expect-slot ENGPassData 10 \"ENMode=2\"\n"
                   "  child-write NDPassData 30 Range=080\n"
                   "  child-expect-slot PassData 0 \"\"\n"
                   "  click-miss MCP 300 92\n"
                   "  update MCP\n"
                   "  draw MCP\n"
                   "end\n",
                   &cases, &errors))
        << errors[0];
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].name, "first");
    EXPECT_EQ(cases[0].line, 2);
    // Gauges are listed in load order under their full names: "NDSW", loaded first, is first.
    EXPECT_EQ(cases[0].gauges, (std::vector<std::string>{"TLX-M410-NDSW-2K-v1s", "TLX-M410-MCP-v3s"}));
    const std::vector<Command>& first = cases[0].commands;
    // Both loads count as commands; with the click-area, generate and two expect-events lines they
    // make six.
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[1].kind, CommandKind::kLoad);
    // A command names its gauge by its index in the case's load order: MCP, loaded second, is 1
    // and NDSW is 0.
    EXPECT_EQ(first[1].gauge, 1u);
    EXPECT_EQ(first[1].text, "TLX-M410-MCP-v3s");
    EXPECT_EQ(first[2].kind, CommandKind::kClickArea);
    EXPECT_EQ(first[2].gauge, 1u);
    EXPECT_EQ(first[2].count, 49);
    EXPECT_EQ(first[3].gauge, 0u);
    // The largest 32-bit unsigned value is accepted as a phase.
    EXPECT_EQ(first[3].count, 4294967295);
    // "0X1" shows the prefix is read in either case, and an expect-events line with no ids gives
    // an empty list rather than an error.
    EXPECT_EQ(first[4].ids, (std::vector<uint32_t>{0x10157, 1}));
    EXPECT_TRUE(first[5].ids.empty());

    EXPECT_EQ(cases[1].gauges, (std::vector<std::string>{"TLX-M410-MCP-v3s"})) << "each case loads its own";
    const std::vector<Command>& second = cases[1].commands;
    // One load and eleven other commands.
    ASSERT_EQ(second.size(), 12u);
    EXPECT_EQ(second[1].element, 27u);
    // A negative count is accepted for expect-image.
    EXPECT_EQ(second[1].count, -3);
    // A quoted text keeps its leading blank, while an unquoted text runs to the end of the line
    // and its "#" is kept rather than read as a comment.
    EXPECT_EQ(second[2].text, " 1500");
    EXPECT_EQ(second[3].text, "1500 # literal");
    EXPECT_EQ(second[4].x, 594);
    EXPECT_EQ(second[4].y, 96);
    // The block is found by its name and kept as a pointer to its description.
    EXPECT_STREQ(second[5].block->name, "NDPassData");
    EXPECT_EQ(second[5].offset, 40u);
    // expect-zero's two numbers become offset and end, here 40 and 60.
    EXPECT_EQ(second[5].end, 60u);
    EXPECT_EQ(second[6].offset, 10u);
    EXPECT_EQ(second[6].text, "ENMode=2");
    EXPECT_EQ(second[7].kind, CommandKind::kChildWrite);
    EXPECT_EQ(second[7].text, "Range=080");
    EXPECT_EQ(second[8].kind, CommandKind::kChildExpectSlot);
    // An empty quoted text is accepted and gives "".
    EXPECT_EQ(second[8].text, "");
    EXPECT_EQ(second[9].kind, CommandKind::kClickMiss);
    EXPECT_EQ(second[10].kind, CommandKind::kUpdate);
    EXPECT_EQ(second[11].kind, CommandKind::kDraw);
}

// A case file that must fail, with its exact errors in order. Parsing goes on past a bad line, so
// one file can report several, and a case with no "end" is reported at its "case" line.
struct BadCases {
    const char* text;
    std::vector<std::string> errors;
};

// Prints the file text quoted and escaped, so a failing row shows where its newlines are.
void PrintTo(const BadCases& bad, std::ostream* out) { *out << testing::PrintToString(std::string(bad.text)); }

class BadCaseFile : public testing::TestWithParam<BadCases> {};

TEST_P(BadCaseFile, NamesEachBadLine) {
    std::vector<CaseScript> cases;
    std::vector<std::string> errors;
    // The whole list is compared, so an extra, missing or reordered error fails. The rows also
    // show that a gauge loaded in one case is not loaded in the next, and that loading a gauge by
    // both its short and full names is refused.
    EXPECT_FALSE(ParseCases(GetParam().text, &cases, &errors));
    EXPECT_EQ(errors, GetParam().errors);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, BadCaseFile,
    testing::Values(
        BadCases{"var 1 2\n", {"line 1: \"var\" outside a case"}},
        BadCases{"end\n", {"line 1: \"end\" outside a case"}},
        BadCases{"case\n", {"line 1: expected \"case NAME\""}},
        BadCases{"case a\ncase b\nend\n", {"line 2: a case starts before the one above has its \"end\""}},
        BadCases{"case a\nload MCP\n", {"line 1: the case a has no \"end\""}},
        BadCases{"case a\nclick MCP 1 2\nend\n", {"line 2: the gauge \"MCP\" is not loaded in this case (loaded: none)"}},
        BadCases{"case a\nload MCP\nend\ncase b\nupdate MCP\nend\n",
                 {"line 5: the gauge \"MCP\" is not loaded in this case (loaded: none)"}},
        BadCases{"case a\nload MCP\nload TLX-M410-MCP-v3s\nend\n",
                 {"line 3: the gauge TLX-M410-MCP-v3s is loaded already"}},
        BadCases{"case a\nload MCP\nclick-area MCP 0\ngenerate MCP -1\nend\n",
                 {"line 3: the record must be a whole number from 1 to 4096",
                  "line 4: the phase must be a whole number from 0 to 4294967295"}},
        BadCases{"case a\nexpect-events 0x1 17\nend\n",
                 {"line 2: the event id must be hexadecimal, \"0x\" and 1 to 8 digits"}},
        BadCases{"case a\nexpect-zero PassData 5 4\nexpect-zero PassData 0 21\nexpect-zero Pass 0 1\nend\n",
                 {"line 2: FROM and TO must be whole numbers with 0 <= FROM <= TO <= 20 (the size of the block PassData)",
                  "line 3: FROM and TO must be whole numbers with 0 <= FROM <= TO <= 20 (the size of the block PassData)",
                  "line 4: unknown block \"Pass\" (expected NDPassData, ENGPassData or PassData)"}},
        BadCases{"case a\nexpect-slot NDPassData 51 \"x\"\nchild-write PassData 0 \"01234567890\"\nend\n",
                 {"line 2: the offset must be a whole number from 0 to 50 (10 bytes must fit the 60-byte block "
                  "NDPassData)",
                  "line 3: the text is 11 bytes; a write holds at most 10"}},
        BadCases{"case a\nload MCP\nexpect-image MCP x 1\nexpect-background MCP 1\nend\n",
                 {"line 3: the element must be a whole number from 0 to 2147483647",
                  "line 4: expected \"expect-background GAUGE W H\""}},
        BadCases{"case a\nteleport 1\nset 1 2\nwrite-slot PassData 0 \"x\"\nend\n",
                 {"line 2: unknown command \"teleport\"", "line 3: unknown command \"set\"",
                  "line 4: unknown command \"write-slot\""}}));
// clang-format on

}  // namespace
}  // namespace panel
