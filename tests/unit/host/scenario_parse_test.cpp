// Checking scenario scripts: what each command becomes, the slot-write rule,
// and every bad line reported as "line N: what is wrong".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/panel/scenario.h"

namespace panel {
namespace {

const std::vector<std::string> kPanel = {"TLX-M410-MCP-v3s", "TLX-M410-NDSW-2K-v1s", "TLX-M410-ENSW-2K-v1s",
                                         "TLX-M410-FDSW-2K-v1s", "Other"};

// How messages list kPanel's gauges.
const std::string kPanelList =
    "TLX-M410-MCP-v3s (MCP), TLX-M410-NDSW-2K-v1s (NDSW), TLX-M410-ENSW-2K-v1s (ENSW), TLX-M410-FDSW-2K-v1s (FDSW), "
    "Other";

// Parses a script that the test expects to be valid. On failure it prints the first error so the
// bad line shows, and it still returns whatever commands came out, so the caller's size check
// fails next.
std::vector<Command> Parse(const std::string& script) {
    std::vector<Command> commands;
    std::vector<std::string> errors;
    // The ternary guards errors[0] in case ParseScenario returns false without reporting a
    // message.
    EXPECT_TRUE(ParseScenario(script, kPanel, &commands, &errors)) << (errors.empty() ? "" : errors[0]);
    return commands;
}

TEST(ScenarioParseTest, CommandsTakeTheirArguments) {
    const auto commands = Parse(
        "# setting up\n"
        "var 107 359.5\n"
        "event 0x1017c   # from outside\n"
        "click MCP 10 20\n"
        "hold ENSW 3 4 5\n"
        "frame\n"
        "frame 7\n"
        "kill Other\n"
        "install TLX-M410-FDSW-2K-v1s\n"
        "failure electrical on\n"
        "lighting 0.25\n"
        "select 14 off\n"
        "dump\n"
        "png out dir/panel.png\n"
        "hover NDSW 1 2\r\n"
        "outline on\n"
        "png \"# 1.png\"  # quoted, so that it may hold a #\n");
    // There are 17 script lines, and the one comment-only line gives no command.
    ASSERT_EQ(commands.size(), 16u);
    EXPECT_EQ(commands[0].kind, CommandKind::kVar);
    EXPECT_EQ(commands[0].id, 107u);
    EXPECT_EQ(commands[0].value, 359.5);
    EXPECT_EQ(commands[0].line, 2);
    // event reads its id as hexadecimal, and lower-case digits are accepted: 0x1017c becomes
    // 0x1017C.
    EXPECT_EQ(commands[1].id, 0x1017Cu);
    // A gauge is stored as its index in kPanel. MCP is 0, NDSW 1, ENSW 2, FDSW 3 and Other 4, and
    // an alias and a full name resolve alike.
    EXPECT_EQ(commands[2].gauge, 0u);
    EXPECT_EQ(commands[2].x, 10);
    EXPECT_EQ(commands[2].y, 20);
    EXPECT_EQ(commands[3].gauge, 2u);
    // hold's fourth number is the count: "hold ENSW 3 4 5" gives x 3, y 4, count 5.
    EXPECT_EQ(commands[3].count, 5);
    // A bare "frame" gets count 1, while "frame 7" sets it to 7.
    EXPECT_EQ(commands[4].count, 1);
    EXPECT_EQ(commands[5].count, 7);
    EXPECT_EQ(commands[6].gauge, 4u);
    // install was given the full name TLX-M410-FDSW-2K-v1s, and it resolves to index 3 just as the
    // alias FDSW would.
    EXPECT_EQ(commands[7].gauge, 3u);
    EXPECT_TRUE(commands[8].on);
    EXPECT_EQ(commands[9].value, 0.25);
    EXPECT_EQ(commands[10].selection, 14);
    EXPECT_FALSE(commands[10].on);
    EXPECT_EQ(commands[11].kind, CommandKind::kDump);
    // An unquoted png file name takes the rest of the line, inner blank included.
    EXPECT_EQ(commands[12].text, "out dir/panel.png");
    EXPECT_EQ(commands[13].kind, CommandKind::kHover);
    EXPECT_EQ(commands[13].gauge, 1u);
    EXPECT_EQ(commands[14].kind, CommandKind::kOutline);
    EXPECT_TRUE(commands[14].on);
    // Quoting lets a file name hold a #. Only the # after the closing quote starts a comment.
    EXPECT_EQ(commands[15].text, "# 1.png");
    // None of these verbs names a slot block, so block stays null. The write test shows it being
    // set.
    for (const Command& command : commands) EXPECT_EQ(command.block, nullptr) << command.verb;
}

// The text after the offset is taken literally: unquoted, a # is an ordinary byte and trailing
// blanks stay. Only a text that starts with a quote gets escapes and may be followed by a comment.
TEST(ScenarioParseTest, WriteTakesTheRestOfTheLineLiterally) {
    const auto commands = Parse(
        "write NDPassData 30 Range=#8 \n"
        "write PassData 10 \n"
        "write ENGPassData 0\n"
        "write NDPassData 50 a b  c\n"
        "write PassData 0 \"a#\\0\\\"\"   # quoted: escapes, then a comment\n"
        "write PassData 0 a\"b\n");
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(commands[0].block->name, std::string("NDPassData"));
    EXPECT_EQ(commands[0].offset, 30u);
    EXPECT_EQ(commands[0].text, "Range=#8 ");
    // The one blank after the offset only separates it from the text. "10 " therefore leaves the
    // text empty rather than one blank.
    EXPECT_EQ(commands[1].text, "");
    EXPECT_EQ(commands[1].offset, 10u);
    EXPECT_EQ(commands[2].text, "");
    EXPECT_EQ(commands[3].text, "a b  c");
    // In quoted text, \0 becomes a NUL byte and \" a quote. The result is the four bytes a, #, NUL
    // and quote, and the comment after the closing quote is dropped.
    EXPECT_EQ(commands[4].text, std::string("a#\0\"", 4));
    // A quote that does not open the text is kept as an ordinary byte.
    EXPECT_EQ(commands[5].text, "a\"b");
}

// One case for ParseSlotWrite: block and offset as a script spells them, the text as raw bytes,
// and the exact message expected.
struct SlotRule {
    const char* block;
    const char* offset;
    std::string text;
    const char* error;  // empty: accepted
};

// Lets gtest name a failing row. PrintToString escapes the NUL bytes that some texts hold.
void PrintTo(const SlotRule& rule, std::ostream* out) {
    *out << rule.block << " at " << rule.offset << ": " << testing::PrintToString(rule.text);
}

class SlotWriteRule : public testing::TestWithParam<SlotRule> {};

// ParseSlotWrite must return true just when no error is expected and set the exact message, which
// is left empty on success. On success it fills the write with the named block, the offset and the
// unchanged text bytes.
TEST_P(SlotWriteRule, AcceptsWhatFitsTheSlotAndTheBlock) {
    SlotWrite write;
    std::string error;
    const SlotRule& row = GetParam();
    EXPECT_EQ(ParseSlotWrite(row.block, row.offset, row.text, &write, &error), *row.error == '\0') << error;
    EXPECT_EQ(error, row.error);
    // On a refused row the write is never filled, so nothing more is checked.
    if (*row.error != '\0') return;
    EXPECT_STREQ(write.block->name, row.block);
    // Comparing the offset's decimal form with the row's string works because every accepted row
    // spells its offset in plain decimal.
    EXPECT_EQ(std::to_string(write.offset), row.offset);
    EXPECT_EQ(write.text, row.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Writes, SlotWriteRule,
    testing::Values(
        SlotRule{"NDPassData", "50", "Range=0800", ""},
        SlotRule{"ENGPassData", "10", "", ""},
        SlotRule{"PassData", "0", std::string("a\0b", 3), ""},
        SlotRule{"NDPassData", "51", "x",
                 "the offset must be a whole number from 0 to 50 (10 bytes must fit the 60-byte block NDPassData)"},
        SlotRule{"ENGPassData", "-1", "x",
                 "the offset must be a whole number from 0 to 10 (10 bytes must fit the 20-byte block ENGPassData)"},
        SlotRule{"PassData", "0x0", "x",
                 "the offset must be a whole number from 0 to 10 (10 bytes must fit the 20-byte block PassData)"},
        SlotRule{"ndpassdata", "0", "x", "unknown block \"ndpassdata\" (expected NDPassData, ENGPassData or PassData)"},
        SlotRule{"PassData", "0", std::string("123456789\0x", 11), "the text is 11 bytes; a write holds at most 10"}));
// clang-format on

struct BadLine {
    // The script line under test; it is always placed third.
    const char* line;
    std::string error;
};

void PrintTo(const BadLine& bad, std::ostream* out) { *out << testing::PrintToString(std::string(bad.line)); }

class BadScenarioLine : public testing::TestWithParam<BadLine> {};

// Exactly one error must come out, for the bad line alone. The good lines around it add none, and
// the one after it shows that parsing goes on.
TEST_P(BadScenarioLine, IsReportedWithItsLineNumber) {
    std::vector<Command> commands;
    std::vector<std::string> errors;
    const std::string script = std::string("frame\n# fine\n") + GetParam().line + "\ndump\n";
    EXPECT_FALSE(ParseScenario(script, kPanel, &commands, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string("line 3: ") + GetParam().error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, BadScenarioLine,
    testing::Values(
        BadLine{"jump 1", "unknown command \"jump\""},
        BadLine{"var 107", "expected \"var ID VALUE\""},
        BadLine{"var 0 1", "the variable id must be a whole number from 1 to 4294967295"},
        BadLine{"var x 1", "the variable id must be a whole number from 1 to 4294967295"},
        BadLine{"var 107 nan", "the value must be a finite number"},
        BadLine{"var 107 1e999", "the value must be a finite number"},
        BadLine{"var 107 12abc", "the value must be a finite number"},
        BadLine{"event 10157", "the event id must be hexadecimal, \"0x\" and 1 to 8 digits"},
        BadLine{"event 0x", "the event id must be hexadecimal, \"0x\" and 1 to 8 digits"},
        BadLine{"event 0x100000000", "the event id must be hexadecimal, \"0x\" and 1 to 8 digits"},
        BadLine{"event 0x1G", "the event id must be hexadecimal, \"0x\" and 1 to 8 digits"},
        BadLine{"click MCP 1", "expected \"click GAUGE X Y\""},
        BadLine{"click XYZ 1 2", "the gauge \"XYZ\" is not on the panel (its gauges: " + kPanelList + ")"},
        BadLine{"click mcp 1 2", "the gauge \"mcp\" is not on the panel (its gauges: " + kPanelList + ")"},
        BadLine{"click MCP -1 2", "X and Y must be whole numbers from 0 to 8191"},
        BadLine{"hold MCP 1 2", "expected \"hold GAUGE X Y N\""},
        BadLine{"hold MCP 1 2 -3", "N must be a whole number from 0 to 100000"},
        BadLine{"frame 1 2", "expected \"frame [N]\""},
        BadLine{"frame -1", "N must be a whole number from 0 to 1000000"},
        BadLine{"kill", "expected \"kill GAUGE\""},
        BadLine{"install Nope", "the gauge \"Nope\" is not on the panel (its gauges: " + kPanelList + ")"},
        BadLine{"failure hydraulic on", "unknown failure \"hydraulic\" (the host models electrical)"},
        BadLine{"failure electrical maybe", "expected on or off, not \"maybe\""},
        BadLine{"lighting 1.5", "the lighting level must be a number from 0 to 1"},
        BadLine{"lighting -0.1", "the lighting level must be a number from 0 to 1"},
        BadLine{"select 0 on", "the selection id must be a whole 32-bit number other than 0"},
        BadLine{"select 14", "expected \"select ID on|off\""},
        BadLine{"dump now", "expected \"dump\""},
        BadLine{"png", "expected \"png FILE\""},
        BadLine{"write NDPassData", "expected \"write BLOCK OFFSET TEXT\""},
        BadLine{"write Other 0 x", "unknown block \"Other\" (expected NDPassData, ENGPassData or PassData)"},
        BadLine{"write NDPassData 51 x",
                "the offset must be a whole number from 0 to 50 (10 bytes must fit the 60-byte block NDPassData)"},
        BadLine{"write PassData 11 x",
                "the offset must be a whole number from 0 to 10 (10 bytes must fit the 20-byte block PassData)"},
        BadLine{"write PassData 0 Eleven1234X", "the text is 11 bytes; a write holds at most 10"},
        BadLine{"write PassData 0 \"open", "unterminated text"},
        BadLine{"write PassData 0 \"a\" b", "only a comment may follow the quoted text"},
        BadLine{"png \"\"", "the file needs a name without NUL bytes"},
        BadLine{"png \"a\\0b\"", "the file needs a name without NUL bytes"},
        BadLine{"outline maybe", "expected on or off, not \"maybe\""},
        BadLine{"frame 1 \"2", "unterminated text"},
        BadLine{"load MCP", "unknown command \"load\""},
        BadLine{"expect-events", "unknown command \"expect-events\""}));
// clang-format on

TEST(ScenarioParseTest, EveryBadLineIsReported) {
    std::vector<Command> commands;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseScenario("frame\nbogus\nclick MCP\nframe\n", kPanel, &commands, &errors));
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 succeeds only at the start, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("line 3: ", 0), 0u);
}

// Aliases map to full gauge names, and "Other" maps to itself. GaugeNameList joins the names with
// ", ", puts an alias in parentheses after each name that has one, and gives "none" for an empty
// panel.
TEST(ScenarioParseTest, AliasesNameTheFourGauges) {
    EXPECT_EQ(GaugeNameForAlias("MCP"), "TLX-M410-MCP-v3s");
    EXPECT_EQ(GaugeNameForAlias("NDSW"), "TLX-M410-NDSW-2K-v1s");
    EXPECT_EQ(GaugeNameForAlias("ENSW"), "TLX-M410-ENSW-2K-v1s");
    EXPECT_EQ(GaugeNameForAlias("FDSW"), "TLX-M410-FDSW-2K-v1s");
    EXPECT_EQ(GaugeNameForAlias("Other"), "Other");
    EXPECT_EQ(GaugeNameList(kPanel), kPanelList);
    EXPECT_EQ(GaugeNameList({}), "none");
}

}  // namespace
}  // namespace panel
