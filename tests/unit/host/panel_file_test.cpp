// The panel file reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/commands/panel_file.h"
#include "mcp/layout.h"

namespace panel {
namespace {

// Checks ParsePanel and LoadPanelFile, which read a line-based panel file of panel, colour, gauge,
// label and name commands into a PanelLayout, and the default panel file. A bare gauge name
// resolves into the module directory with ".so" added, a path resolves against the panel
// directory, and short names such as MCP expand to the full module name. Name lines may refer only
// to gauges on earlier lines, by short or full name. Each bad file is refused with a message that
// names its line. The last test walks kMcpLayout in hit-test order to check that every click area
// of the mode control panel gets exactly one name.
TEST(PanelFileTest, ReadsSizeColourAndGaugesInOrder) {
    PanelLayout layout;
    std::string error;
    ASSERT_TRUE(
        ParsePanel("# a panel\n"
                   "panel 600 200   # size\n"
                   "colour 1 2 3\n"
                   "gauge TLX-M410-MCP-v3s 0 0\n"
                   "\tgauge  ../other/Switch.so   72 110\r\n"
                   "gauge /abs/Third.so 5 6\n",
                   "/mods", "/panels", &layout, &error))
        << error;
    EXPECT_EQ(layout.width, 600);
    EXPECT_EQ(layout.height, 200);
    // R, G and B are packed as 0xRRGGBB: 1, 2, 3 give 0x010203.
    EXPECT_EQ(layout.colour, 0x010203u);
    ASSERT_EQ(layout.gauges.size(), 3u);
    EXPECT_EQ(layout.gauges[0].name, "TLX-M410-MCP-v3s");
    EXPECT_EQ(layout.gauges[0].module_path, "/mods/TLX-M410-MCP-v3s.so");
    EXPECT_EQ(layout.gauges[1].name, "Switch");
    // Resolved against the panel directory: "/panels" + "../other/Switch.so" gives
    // "/other/Switch.so".
    EXPECT_EQ(layout.gauges[1].module_path, "/other/Switch.so");
    EXPECT_EQ(layout.gauges[1].x, 72);
    EXPECT_EQ(layout.gauges[1].y, 110);
    EXPECT_EQ(layout.gauges[1].line, 5);
    EXPECT_EQ(layout.gauges[2].module_path, "/abs/Third.so");
}

TEST(PanelFileTest, GaugeAndNameLinesTakeTheGaugesShortNames) {
    PanelLayout layout;
    std::string error;
    ASSERT_TRUE(
        ParsePanel("gauge MCP 0 0\ngauge FDSW 0 96\nname MCP 285 78 Heading hold\n"
                   "name TLX-M410-FDSW-2K-v1s 51 22 Top\n",
                   "/mods", "", &layout, &error))
        << error;
    ASSERT_EQ(layout.gauges.size(), 2u);
    // "MCP" expands to the full module name, and the name line's "MCP" is stored under that full
    // name too.
    EXPECT_EQ(layout.gauges[0].name, "TLX-M410-MCP-v3s");
    EXPECT_EQ(layout.gauges[0].module_path, "/mods/TLX-M410-MCP-v3s.so");
    EXPECT_EQ(layout.gauges[1].module_path, "/mods/TLX-M410-FDSW-2K-v1s.so");
    ASSERT_EQ(layout.area_names.size(), 2u);
    EXPECT_EQ(layout.area_names[0].gauge, "TLX-M410-MCP-v3s");
    EXPECT_EQ(layout.area_names[1].gauge, "TLX-M410-FDSW-2K-v1s");
}

TEST(PanelFileTest, SizeIsOptional) {
    PanelLayout layout;
    std::string error;
    // No panel line leaves the width 0, and the last line needs no newline.
    ASSERT_TRUE(ParsePanel("gauge A 0 0", "/m", "", &layout, &error)) << error;
    EXPECT_EQ(layout.width, 0);
    EXPECT_EQ(layout.gauges[0].module_path, "/m/A.so");
}

TEST(PanelFileTest, LabelTakesTheRestOfTheLineAsItsText) {
    PanelLayout layout;
    std::string error;
    // The trailing comment is dropped before the text is taken.
    ASSERT_TRUE(ParsePanel("gauge A 0 0\nlabel 5 6   ND  MODE 2  # caption\nlabel 0 8191 x/y-1.5:&+\n", "/m", "",
                           &layout, &error))
        << error;
    ASSERT_EQ(layout.labels.size(), 2u);
    EXPECT_EQ(layout.labels[0].x, 5);
    EXPECT_EQ(layout.labels[0].y, 6);
    EXPECT_EQ(layout.labels[0].text, "ND  MODE 2");  // inner spaces kept, the ends trimmed
    EXPECT_EQ(layout.labels[1].y, 8191);
    EXPECT_EQ(layout.labels[1].text, "x/y-1.5:&+");
}

TEST(PanelFileTest, NameTakesAGaugeOnTheLinesBeforeAPointAndTheRestOfTheLine) {
    PanelLayout layout;
    std::string error;
    ASSERT_TRUE(
        ParsePanel("gauge dir/A.so 0 0\ngauge B 9 9\n"
                   "name A 3 4  Heading knob (HDG): increase   # right half\n"
                   "name B 0 8191 x/y = [1] 'a' \"b\" ~\n"
                   "name B 1 1 \"Knob # 1\"  # a quoted name may hold the comment sign\n",
                   "/m", "", &layout, &error))
        << error;
    ASSERT_EQ(layout.area_names.size(), 3u);
    // A gauge given as "dir/A.so" is referred to by its file's stem, A.
    EXPECT_EQ(layout.area_names[0].gauge, "A");
    EXPECT_EQ(layout.area_names[0].x, 3);
    EXPECT_EQ(layout.area_names[0].y, 4);
    EXPECT_EQ(layout.area_names[0].text, "Heading knob (HDG): increase");
    EXPECT_EQ(layout.area_names[0].line, 3);
    EXPECT_EQ(layout.area_names[1].gauge, "B");
    EXPECT_EQ(layout.area_names[1].y, 8191);
    EXPECT_EQ(layout.area_names[1].text, "x/y = [1] 'a' \"b\" ~");
    // The quotes are removed and the # inside them is kept.
    EXPECT_EQ(layout.area_names[2].text, "Knob # 1");
}

struct BadPanel {
    const char* text;
    const char* error;
};

// Prints the input quoted and escaped, so a failing parameter shows the exact panel text.
void PrintTo(const BadPanel& bad, std::ostream* out) { *out << testing::PrintToString(std::string(bad.text)); }

class BadPanelFile : public testing::TestWithParam<BadPanel> {};

TEST_P(BadPanelFile, IsRejectedNamingTheLine) {
    PanelLayout layout;
    std::string error;
    EXPECT_FALSE(ParsePanel(GetParam().text, "/m", "", &layout, &error));
    // The message is compared in full, line number included.
    EXPECT_EQ(error, GetParam().error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, BadPanelFile,
    testing::Values(
        BadPanel{"", "the panel holds no gauge"},
        BadPanel{"# nothing\npanel 10 10\n", "the panel holds no gauge"},
        BadPanel{"gauge A 0 0\nfloor 1\n", "line 2: unknown command \"floor\" (expected panel, colour, gauge, label or name)"},
        BadPanel{"gauge A 0\n", "line 1: expected \"gauge MODULE X Y\""},
        BadPanel{"gauge A 0 0 0\n", "line 1: expected \"gauge MODULE X Y\""},
        BadPanel{"gauge A -1 0\n", "line 1: a gauge's X and Y must be whole numbers from 0 to 8191"},
        BadPanel{"gauge A 0 8192\n", "line 1: a gauge's X and Y must be whole numbers from 0 to 8191"},
        BadPanel{"gauge A 1.5 0\n", "line 1: a gauge's X and Y must be whole numbers from 0 to 8191"},
        BadPanel{"gauge A 0 0\ngauge dir/A.so 5 5\n", "line 2: the gauge A is already on the panel"},
        BadPanel{"gauge dir/ 0 0\n", "line 1: the module \"dir/\" names no file"},
        BadPanel{"panel 0 10\ngauge A 0 0\n", "line 1: the panel's width and height must be whole numbers from 1 to 8192"},
        BadPanel{"panel 10 10\npanel 10 10\n", "line 2: the panel size is given twice"},
        BadPanel{"colour 1 2\n", "line 1: expected \"colour R G B\""},
        BadPanel{"colour 1 2 256\n", "line 1: colour components must be whole numbers from 0 to 255"},
        BadPanel{"colour 1 2 3\ncolour 1 2 3\n", "line 2: the panel colour is given twice"},
        BadPanel{"gauge A 0 0\nlabel 1 2\n", "line 2: expected \"label X Y TEXT\""},
        BadPanel{"label 1 -2 ND\n", "line 1: a label's X and Y must be whole numbers from 0 to 8191"},
        BadPanel{"label 1 2 N_D\n", "line 1: a label can hold letters, digits, space and / - + . : & only"},
        BadPanel{"label 1 2 N\tD\n", "line 1: a label can hold letters, digits, space and / - + . : & only"},
        BadPanel{"label 0 0 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
                 "line 1: a label holds at most 64 characters"},
        BadPanel{"gauge A 0 0\nname A 1 2\n", "line 2: expected \"name GAUGE X Y TEXT\""},
        BadPanel{"name A 1 2 Knob\ngauge A 0 0\n", "line 1: no gauge A on an earlier line (gauges so far: none)"},
        BadPanel{"gauge dir/A.so 0 0\nname dir/A.so 1 2 Knob\n",
                 "line 2: no gauge dir/A.so on an earlier line (gauges so far: A)"},
        BadPanel{"gauge MCP 0 0\nname NDSW 1 2 Knob\n",
                 "line 2: no gauge NDSW on an earlier line (gauges so far: TLX-M410-MCP-v3s (MCP))"},
        BadPanel{"gauge A 0 0\nname A 1 8192 Knob\n", "line 2: a name's X and Y must be whole numbers from 0 to 8191"},
        BadPanel{"gauge A 0 0\nname A x 2 Knob\n", "line 2: a name's X and Y must be whole numbers from 0 to 8191"},
        BadPanel{"gauge A 0 0\nname A 1 2 Kn\tob\n", "line 2: a name can hold printable ASCII characters only"},
        BadPanel{"gauge A 0 0\nname A 1 2 Kn\xc3\xb6" "b\n", "line 2: a name can hold printable ASCII characters only"},
        BadPanel{"gauge A 0 0\nname A 1 2 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
                 "line 2: a name holds at most 64 characters"}));
// clang-format on

TEST(PanelFileTest, LineWithANulByteIsRejected) {
    PanelLayout layout;
    std::string error;
    // The length 25 is given so the view holds the NUL and the text after it; built from the
    // literal alone, it would stop at the NUL.
    EXPECT_FALSE(ParsePanel(std::string_view("gauge A 0 0\ngau\0ge B 1 1\n", 25), "/m", "", &layout, &error));
    EXPECT_EQ(error, "line 2: the line holds a NUL byte");
}

TEST(PanelFileTest, MissingFileIsNamed) {
    PanelLayout layout;
    std::string error;
    EXPECT_FALSE(LoadPanelFile("/no/such/file.panel", "/m", &layout, &error));
    EXPECT_EQ(error, "/no/such/file.panel: cannot read the panel file");
}

// The default panel's names for the mode control panel's click areas agree
// with the module's layout: each name's point falls first (in hit-test order)
// into a click area, and every click area is named exactly once. The help
// boxes are named by their help texts instead.
TEST(DefaultPanelFile, NamesEveryClickAreaOfTheModeControlPanelOnce) {
    PanelLayout layout;
    std::string error;
    // GAUGE_DEFAULT_PANEL comes from the build; the module directory does not matter here.
    ASSERT_TRUE(LoadPanelFile(GAUGE_DEFAULT_PANEL, "/m", &layout, &error)) << error;
    // Keyed by layout row, so a second name for the same row is caught.
    std::map<int, std::string> named;  // layout row: the name given to it
    for (const PanelAreaName& name : layout.area_names) {
        if (name.gauge != "TLX-M410-MCP-v3s") continue;
        SCOPED_TRACE("line " + std::to_string(name.line) + ": " + name.text);
        int row = 0;
        // The first box holding the point wins, as in hit-testing, so where boxes overlap the
        // point counts for the earliest row.
        while (row < kMcpMouseRowCount) {
            const McpBox& box = kMcpLayout[row].box;
            if (name.x >= box.x && name.x < box.x + box.width && name.y >= box.y && name.y < box.y + box.height) break;
            ++row;
        }
        ASSERT_LT(row, kMcpMouseRowCount) << "no mouse area at " << name.x << "," << name.y;
        // Help boxes take no click; naming one is an error.
        EXPECT_NE(kMcpLayout[row].role, kRoleHelp) << kMcpLayout[row].name << " takes no click";
        // emplace returns false when the row is already named, and the message shows the earlier
        // name.
        EXPECT_TRUE(named.emplace(row, name.text).second)
            << kMcpLayout[row].name << " is named already: " << named[row];
    }
    for (int row = 0; row < kMcpMouseRowCount; ++row) {
        // Every other row must have been named exactly once above.
        if (kMcpLayout[row].role == kRoleHelp) continue;
        EXPECT_EQ(named.count(row), 1u) << kMcpLayout[row].name << " has no name";
    }
}

}  // namespace
}  // namespace panel
