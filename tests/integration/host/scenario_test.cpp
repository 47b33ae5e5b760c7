// The scenario runner with the four real modules of the default panel: every
// kind of mouse area, overlapping areas, holding and repeating, the host's
// model, Kill and Install, blocks written by another party, and bad scripts.
// The modules open the real named blocks: these tests hold the
// shared_memory_blocks lock.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/simulators/host_model.h"
#include "tests/integration/host/panel_process.h"

namespace panel {
namespace {

using Ids = std::vector<std::string>;
using nlohmann::json;

// The text of the 10-byte slot at offset of a block in a state line ("" when
// the block does not exist).
std::string SlotText(const json& state, const std::string& block, size_t offset) {
    // Returns "<no block>" when the state has no such block. Each block is a string of hex digits,
    // two for each byte.
    if (!state.at("blocks").contains(block)) return "<no block>";
    const std::string hex = state.at("blocks").at(block);
    std::string text;
    // A slot is 10 bytes, so 20 hex digits starting at offset * 2. For example, offset 30 reads
    // digits 60 to 79. The i + 1 check stops at the end of a shorter string, and the text ends at
    // the first zero byte.
    for (size_t i = offset * 2; i < offset * 2 + 20 && i + 1 < hex.size(); i += 2) {
        // Two hex digits make one byte; for example, "52" gives 0x52.
        char byte = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (byte == '\0') break;
        text += byte;
    }
    return text;
}

// The image number shown by one child of a gauge. Children are keyed by their number as a string,
// and at() throws when the gauge or child is missing, so the test fails.
int Image(const json& state, const char* gauge, int child) {
    return state.at("gauges").at(gauge).at("images").at(std::to_string(child));
}

// The readout text of one child of a gauge, looked up the same way as Image.
std::string Text(const json& state, const char* gauge, int child) {
    return state.at("gauges").at(gauge).at("texts").at(std::to_string(child));
}

// The value of one host variable in the state's vars object, keyed by its decimal id.
double Var(const json& state, HostVariableId id) { return state.at("vars").at(std::to_string(id)); }

// An event id as the output prints it: "0x" and upper-case hexadecimal digits.
std::string Hex(HostEventId id) {
    // Sixteen bytes hold "0x", up to eight digits of a 32-bit id and the closing zero. For
    // example, 0x10157 prints as "0x10157".
    char text[16];
    snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(id));
    return text;
}

// The MCP gauge's full name: the key for its entry under gauges in a state line and the value of
// each of its events' gauge field.
constexpr const char* kMcp = "TLX-M410-MCP-v3s";

// One mouse-area case. When block is null, the offset and slot fields are not read and only the
// events are checked.
struct AreaCase {
    const char* name;
    const char* click;  // the click line
    Ids events;         // what the host received
    const char* block;  // a slot to check afterwards, or null
    size_t offset;
    const char* slot;
};

void PrintTo(const AreaCase& area, std::ostream* out) { *out << area.name; }

class AreaKinds : public testing::TestWithParam<AreaCase> {};

TEST_P(AreaKinds, ActAsTheirKindDoes) {
    const AreaCase& row = GetParam();
    // The frame before the click lets the gauges draw and set up their areas first. The frame
    // after it lets the click's effects reach the blocks before the dump.
    const PanelRun run = RunPanelHost(std::string("frame\n") + row.click + "\nframe\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.EventIds(), row.events);
    // Every event in these cases comes from the MCP and carries the value 0.
    for (const json& event : run.Of("event")) {
        EXPECT_EQ(event.at("gauge"), kMcp);
        EXPECT_EQ(event.at("value"), 0);
    }
    if (row.block != nullptr) {
        EXPECT_EQ(SlotText(run.State(), row.block, row.offset), row.slot);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Areas, AreaKinds,
    testing::Values(
        AreaCase{"EventArea", "click MCP 280 75", {Hex(kEventHdgHold)}, nullptr, 0, nullptr},
        AreaCase{"HandlerSendingAnEvent", "click MCP 150 75", {Hex(kEventSpd)}, nullptr, 0, nullptr},
        AreaCase{"HandlerSendingThree", "click MCP 540 75",
                 {Hex(kEventAutopilotDisengage), Hex(kEventAutopilotModesOff), Hex(kEventAutothrottleModesOff)},
                 nullptr, 0, nullptr},
        AreaCase{"HelpOnlyArea", "click MCP 570 15", {}, nullptr, 0, nullptr},
        AreaCase{"LowerHalfOfYawDamper", "click MCP 570 30", {Hex(kEventYawDamper)}, nullptr, 0, nullptr},
        AreaCase{"OutsideEveryArea", "click MCP 300 92", {}, nullptr, 0, nullptr},
        AreaCase{"OuterParentOnly", "click MCP 0 0", {}, nullptr, 0, nullptr},
        AreaCase{"HandlerPublishing", "click MCP 65 35", {}, "NDPassData", 30, "Range=160"},
        AreaCase{"OverlayButton", "click MCP 5 80", {}, "NDPassData", 20, "Item=0x1F"},
        AreaCase{"MapModeLegend", "click MCP 48 35", {}, "NDPassData", 10, "MapMode=2"},
        AreaCase{"NdSwitchTop", "click NDSW 45 20", {}, "NDPassData", 0, "NDMode=0"},
        AreaCase{"EngSwitchRight", "click ENSW 75 30", {}, "ENGPassData", 0, "ENMode=2"},
        AreaCase{"PfdSwitchTop", "click FDSW 45 20", {}, "PassData", 0, "FDMode=1"},
        AreaCase{"NdSwitchHasNoRightArea", "click NDSW 75 30", {}, "NDPassData", 0, "NDMode=1"}),
    [](const testing::TestParamInfo<AreaCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST(ScenarioTest, OverlapOfTheSpeedKnobAndTheChangeoverGoesToTheSpeedKnob) {
    const PanelRun run = RunPanelHost(
        "click MCP 180 56\n"    // records 17 and 18 both hold it: 17, the speed knob, takes it
        "click MCP 180 50\n"    // only 18: the changeover knob, which sends nothing
        "click MCP 188 58\n"    // the other corner of the overlap, now in Mach mode
        "click MCP 200 60\n");  // the right half, Mach mode
    ASSERT_EQ(run.status, 0) << run.errors;
    // Four clicks give three ids because the changeover click sends nothing. That click switches
    // to Mach mode, so the last two clicks send Mach events.
    EXPECT_EQ(run.EventIds(), (Ids{Hex(kEventAirspeedDecrease), Hex(kEventMachDecrease), Hex(kEventMachIncrease)}));
}

TEST(ScenarioTest, HeldAreasRepeatOnlyWithTheRepeatFlag) {
    const PanelRun run = RunPanelHost(
        "hold MCP 290 40 3\n"  // heading knob, increase: repeats
        "hold MCP 270 40 0\n"  // decrease, released at once: acts once
        "hold MCP 65 35 3\n"   // range knob, left part: once per press
        "frame\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string up = Hex(kEventHeadingIncrease), down = Hex(kEventHeadingDecrease);
    // The increase hold sends four events: the press and three repeats. The decrease hold sends
    // one. The range knob sends no event at all.
    EXPECT_EQ(run.EventIds(), (Ids{up, up, up, up, down}));
    const json state = run.State();
    // The heading starts at 0: four increases and one decrease leave 3.
    EXPECT_EQ(Var(state, kVarSelectedHeading), 3);
    // The range knob acts once for the whole hold, halving 320 to 160 rather than stepping once
    // for each repeat.
    EXPECT_EQ(SlotText(state, "NDPassData", 30), "Range=160") << "one step from 320";
}

TEST(ScenarioTest, TheHostModelDrivesTheLightsAndWindows) {
    const PanelRun run = RunPanelHost(
        "var 107 358\nvar 118 0.57\n"
        "click MCP 290 40\n"  // heading 358 -> 359
        "click MCP 510 20\n"  // CMD on
        "click MCP 425 75\n"  // ALT HOLD on
        "click MCP 475 75\n"  // APP on: armed while ALT HOLD is on
        "click MCP 240 75\n"  // MCH: Mach mode, Mach hold on
        "click MCP 200 60\n"  // Mach up
        "frame\ndump\n"
        "click MCP 540 75\n"  // DISENGAGE
        "event 0x10106\n"     // HDG HOLD from outside the panel
        "event 0x1\n"         // not one the host knows
        "frame\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<json> states = run.Of("state");
    // One state line for each of the script's two dumps: before and after DISENGAGE.
    ASSERT_EQ(states.size(), 2u);
    const json& engaged = states[0];
    EXPECT_EQ(Text(engaged, kMcp, 3), "359");
    EXPECT_EQ(Text(engaged, kMcp, 5), ".58") << "Mach 0.58 shown as 58.58 truncated";
    EXPECT_EQ(Image(engaged, kMcp, 1), 0) << "CMD lit";
    EXPECT_EQ(Image(engaged, kMcp, 9), 0) << "ALT HOLD lit";
    EXPECT_EQ(Image(engaged, kMcp, 13), 2) << "APP armed";
    EXPECT_EQ(Image(engaged, kMcp, 11), 0) << "MCH lit";
    const json& after = states[1];
    EXPECT_EQ(Var(after, kVarCmd), 0);
    EXPECT_EQ(Var(after, kVarAltHold), 0);
    EXPECT_EQ(Var(after, kVarMch), 0);
    EXPECT_EQ(Var(after, kVarHdgHold), 1);
    EXPECT_EQ(Var(after, kVarSelectedHeading), 359) << "the selected heading survives DISENGAGE";
    EXPECT_EQ(Image(after, kMcp, 1), 1) << "CMD dark";
    EXPECT_EQ(Image(after, kMcp, 13), 1) << "APP dark";
    const std::vector<json> events = run.Of("event");
    ASSERT_GE(events.size(), 2u);
    // The second-to-last event is the one injected with the event line. It has no gauge, which
    // prints as null. The unknown id 0x1 is still printed as an event, reported on stderr, and the
    // run still exits with 0.
    EXPECT_EQ(events[events.size() - 2].at("gauge"), nullptr) << "from outside";
    EXPECT_EQ(events.back().at("id"), "0x1");
    EXPECT_NE(run.errors.find("event 0x1 from outside is not one the host knows"), std::string::npos) << run.errors;
}

TEST(ScenarioTest, KilledGaugesLeaveTheirBlocksToTheirPartners) {
    const PanelRun run = RunPanelHost(
        "click MCP 65 35\nframe\n"
        "kill MCP\nframe\ndump\n"     // the ND switch still holds NDPassData
        "kill NDSW\ndump\n"           // no one does now
        "install MCP\nframe\ndump\n"  // a new block with the panel's current values
        "install MCP\n");
    // The script's error on its last line, the second install, is reported without changing the
    // status.
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<json> states = run.Of("state");
    // Three dumps: after MCP is killed, after NDSW is killed as well (no frame between), and after
    // MCP is installed again.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_FALSE(states[0].at("gauges").at(kMcp).at("installed"));
    EXPECT_EQ(SlotText(states[0], "NDPassData", 30), "Range=160");
    EXPECT_EQ(SlotText(states[0], "NDPassData", 0), "NDMode=1");
    EXPECT_EQ(SlotText(states[1], "NDPassData", 0), "<no block>");
    EXPECT_TRUE(states[2].at("gauges").at(kMcp).at("installed"));
    // The reinstalled MCP publishes only its own slots into the new NDPassData, so the ND switch's
    // slot 0 stays empty.
    EXPECT_EQ(SlotText(states[2], "NDPassData", 0), "") << "the ND switch's slot is empty in the new block";
    EXPECT_EQ(SlotText(states[2], "NDPassData", 30), "Range=160");
    EXPECT_NE(run.errors.find(run.script + ": line 11: TLX-M410-MCP-v3s is installed already"), std::string::npos)
        << run.errors;
}

TEST(ScenarioTest, ValuesAnotherPartyWritesReachTheGauges) {
    const PanelRun run = RunPanelHost(
        "frame\n"
        "write NDPassData 30 Range=080\n"
        "write ENGPassData 0 ENMode=2\n"
        "write PassData 0 FDMode=7\n"
        "frame\ndump\n"  // read back at this Update
        "frame\ndump\n"  // shown from this one
        "kill FDSW\n"
        "write PassData 0 FDMode=1\n"  // no one holds the block: it is gone again at once
        "dump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<json> states = run.Of("state");
    ASSERT_EQ(states.size(), 3u);
    // The first dump comes at the Update that reads the written values, so the range image still
    // shows the old range.
    EXPECT_EQ(Image(states[0], kMcp, 27), 5);
    EXPECT_EQ(Image(states[1], kMcp, 27), 3) << "range 80";
    EXPECT_EQ(Image(states[1], "TLX-M410-ENSW-2K-v1s", 0), 2);
    EXPECT_EQ(Image(states[1], "TLX-M410-FDSW-2K-v1s", 0), 7) << "no range check on a value read back";
    EXPECT_EQ(SlotText(states[1], "NDPassData", 30), "Range=080");
    // After FDSW is killed, nothing holds PassData, so the block written afterwards does not exist
    // by the next dump.
    EXPECT_FALSE(states[2].at("blocks").contains("PassData"));
}

// A dump shows each block's slots as texts beside its bytes: the same
// bytes, read as a person reads them.
TEST(ScenarioTest, DumpShowsEachSlotAsTextBesideTheBytes) {
    // The script's quoted text carries escapes that the runner turns into bytes: It, the byte 0x01
    // and one backslash. The dump shows both non-printing and backslash bytes escaped, the
    // backslash as \x5C.
    const PanelRun run = RunPanelHost("frame\nwrite NDPassData 20 \"It\\x01\\\\\"\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const json state = run.State();
    EXPECT_EQ(state.at("slots").at("NDPassData"),
              json({{"0", "NDMode=1"}, {"10", "MapMode=0"}, {"20", "It\\x01\\x5C"}, {"30", "Range=320"}}));
    for (const char* block : {"NDPassData", "ENGPassData", "PassData"}) {
        const json& slots = state.at("slots").at(block);
        for (const auto& [offset, text] : slots.items()) {
            const std::string shown = text;
            // SlotText returns the raw bytes, so a slot shown with escapes cannot be compared with
            // it.
            if (shown.find('\\') != std::string::npos) continue;  // an escaped byte
            EXPECT_EQ(shown, SlotText(state, block, std::stoul(offset))) << block << " " << offset;
        }
    }
    // The dump has one slots entry for each block that exists.
    EXPECT_EQ(state.at("slots").size(), state.at("blocks").size());
}

TEST(ScenarioTest, PointerShowsCursorsAndHelp) {
    const PanelRun run = RunPanelHost(
        "hover MCP 290 40\nhover MCP 270 40\nhover MCP 280 75\nhover MCP 270 10\nhover MCP 570 15\nhover NDSW 5 5\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // One pointer line for each hover line. The cursor names the kind of area under the point, and
    // help and tooltip come from that area; help is 0 where there is none.
    const std::vector<json> pointers = run.Of("pointer");
    ASSERT_EQ(pointers.size(), 6u);
    EXPECT_EQ(pointers[0].at("cursor"), "up");
    EXPECT_EQ(pointers[0].at("area"), 3);
    EXPECT_EQ(pointers[1].at("cursor"), "down");
    EXPECT_EQ(pointers[2].at("cursor"), "hand");
    EXPECT_EQ(pointers[3].at("cursor"), "none");
    EXPECT_EQ(pointers[3].at("help"), 42031);
    EXPECT_EQ(pointers[3].at("tooltip"), "Selected heading (HDG)");
    EXPECT_EQ(pointers[4].at("help"), 42029);
    EXPECT_EQ(pointers[4].at("tooltip"), "Yaw damper (Y/D)");
    EXPECT_EQ(pointers[5].at("cursor"), "none");
    EXPECT_EQ(pointers[5].at("help"), 0);
}

TEST(ScenarioTest, StateBeforeAnyCycle) {
    const PanelRun run = RunPanelHost("dump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const json state = run.State();
    // A dump before any frame line reports frame 0, all four gauges installed, and no readout
    // texts yet.
    EXPECT_EQ(state.at("frame"), 0);
    EXPECT_EQ(state.at("gauges").size(), 4u);
    EXPECT_TRUE(state.at("gauges").at(kMcp).at("texts").empty()) << "no readout has run yet";
    EXPECT_TRUE(state.at("vars").empty()) << "host variables start at 0";
    EXPECT_EQ(SlotText(state, "NDPassData", 10), "MapMode=0") << "published at Install";
}

struct BadScript {
    const char* name;
    const char* script;
    std::vector<const char*> errors;  // every line of stderr, in order, after "FILE: "
};

void PrintTo(const BadScript& bad, std::ostream* out) { *out << bad.name; }

class BadScripts : public testing::TestWithParam<BadScript> {};

TEST_P(BadScripts, StopBeforeAnythingHappens) {
    // The png line comes first in the script. No picture file afterwards shows the whole script
    // was checked and rejected before its first line ran.
    const std::string picture = ScratchDir() + "/" + GetParam().name + ".png";
    const PanelRun run = RunPanelHost(std::string("png ") + picture + "\n" + GetParam().script);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(picture)) << "the first line did not run";
    std::string expected;
    // stderr must be exactly these lines, each prefixed with the script file's name, and nothing
    // else.
    for (const char* line : GetParam().errors) expected += run.script + ": " + line + "\n";
    EXPECT_EQ(run.errors, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScripts,
    testing::Values(
        BadScript{"UnknownCommand", "frame\nteleport 1 2\n", {"line 3: unknown command \"teleport\""}},
        BadScript{"TwoBadLines", "var 107\nclick XYZ 1 2\nframe\n",
                  {"line 2: expected \"var ID VALUE\"", "line 3: the gauge \"XYZ\" is not on the panel (its gauges: TLX-M410-MCP-v3s (MCP), TLX-M410-NDSW-2K-v1s (NDSW), TLX-M410-ENSW-2K-v1s (ENSW), TLX-M410-FDSW-2K-v1s (FDSW))"}},
        BadScript{"BadWrite", "write PassData 12 FDMode=1\n",
                  {"line 2: the offset must be a whole number from 0 to 10 (10 bytes must fit the 20-byte block PassData)"}},
        BadScript{"EventInDecimal", "event 65879\n",
                  {"line 2: the event id must be hexadecimal, \"0x\" and 1 to 8 digits"}},
        BadScript{"ControlBytes", "\x1b[2Jteleport\x07 1 2\nclick MCP\xc3\xa9 1 2\n",
                  {"line 2: unknown command \"\\x1B[2Jteleport\\x07\"",
                   "line 3: the gauge \"MCP\\xC3\\xA9\" is not on the panel (its gauges: TLX-M410-MCP-v3s (MCP), TLX-M410-NDSW-2K-v1s (NDSW), TLX-M410-ENSW-2K-v1s (ENSW), TLX-M410-FDSW-2K-v1s (FDSW))"}}),
    [](const testing::TestParamInfo<BadScript>& param) { return std::string(param.param.name); });
// clang-format on

// Every byte of stderr is printable or a line's end.
bool Printable(const std::string& text) {
    // Rejects control bytes other than the newline, DEL and every byte from 0x80 upward. The cast
    // keeps bytes above 0x7F from comparing as negative where char is signed.
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '\n' && (byte < 0x20 || byte >= 0x7F)) return false;
    }
    return true;
}

TEST(ScenarioTest, FolderGivenForAFileIsAnError) {
    const std::string folder = ScratchDir();
    const std::string script = folder + "/frame.txt";
    std::ofstream(script) << "frame\n";
    // Each case runs panel_host with exactly these arguments: a folder as the script, a script
    // path that does not exist, and a folder as the panel file.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } kCases[] = {
        {{"script", folder}, folder + ": cannot read the script: it is a folder"},
        {{"script", ScratchDir() + "/no-such-script"}, folder + "/no-such-script: cannot read the script"},
        {{"script", script, "--panel", folder}, folder + ": cannot read the panel file: it is a folder"},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> words = {PANEL_HOST_BINARY};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        // RunProgram rather than RunPanelHost, so the test supplies the script argument itself
        // instead of a file of its own.
        const PanelRun run = RunProgram(words);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_TRUE(run.lines.empty()) << c.error;
        // Each mistake exits with 2 before any output, and stderr holds only the one message
        // prefixed with panel_host.
        EXPECT_EQ(run.errors, "panel_host: " + c.error + "\n");
    }
}

TEST(ScenarioTest, InputQuotedInMessagesHasItsControlBytesEscaped) {
    const std::string bad_panel = ScratchDir() + "/bad-bytes.panel";
    std::ofstream(bad_panel, std::ios::binary) << "gauge MCP 0 0\n\x1b]0;title\x07 1 2\n";
    // A control sequence on a panel file line is reported with its bytes escaped, and the panel is
    // refused with status 2.
    const PanelRun bad = RunPanelHost("frame\n", {"--panel", bad_panel});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.errors, "panel_host: " + bad_panel + ": line 2: unknown command \"\\x1B]0;title\\x07\" " +
                              "(expected panel, colour, gauge, label or name)\n");

    const std::string missing_panel = ScratchDir() + "/missing-bytes.panel";
    std::ofstream(missing_panel, std::ios::binary) << "gauge /no/such/\x1b[2JGone\x07.so 0 0\n";
    // A gauge whose file does not exist does not stop the run: it exits with 0, and both the
    // panel's report and the click on that gauge quote its name with escaped bytes.
    const PanelRun missing = RunPanelHost("frame\nclick \x1b[2JGone\x07 1 1\n", {"--panel", missing_panel});
    EXPECT_EQ(missing.status, 0) << missing.errors;
    for (const std::string line :
         {"panel: /no/such/\\x1B[2JGone\\x07.so: no such file; the gauge \\x1B[2JGone\\x07 does not run\n",
          "line 2: click \\x1B[2JGone\\x07: the gauge did not load (no such file)\n"})
        EXPECT_NE(missing.errors.find(line), std::string::npos) << "missing: " << line << "in:\n" << missing.errors;

    // An unknown option is a usage error, and the option is echoed with its escape byte written as
    // \x1B.
    const PanelRun unknown = RunProgram({PANEL_HOST_BINARY, "script", "x", "--\x1b[2J"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.errors.find("panel_host: unknown option --\\x1B[2J\n"), std::string::npos) << unknown.errors;

    // None of the three runs lets a raw control byte or non-ASCII byte into stderr.
    for (const PanelRun* run : {&bad, &missing, &unknown}) EXPECT_TRUE(Printable(run->errors)) << run->errors;
}

TEST(ScenarioTest, ScaleOutOfRangeIsAUsageError) {
    // --scale 0 is refused with status 2 by the argument check before the empty script runs; the
    // message names the range 1 to 16.
    const PanelRun run = RunPanelHost("", {"--scale", "0"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("--scale takes a whole number from 1 to 16"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace panel
