// A panel naming modules that are missing, do not bind, or are forged to be
// wrong (tests/support/forged_gauge.cpp): each is reported with its file and
// what is wrong, no host crashes, and the other gauges still run.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/host/panel_process.h"
#include "tests/support/forged_modules.h"

namespace {

std::string ForgedPath(const std::string& damage) {
    return std::string(FORGED_MODULE_DIR) + "/forged_" + damage + ".so";
}

class LoadErrorsTest : public testing::Test {
protected:
    void SetUp() override {
        // The fixture gauge keeps to a block of its own.
        setenv("FIXTURE_BLOCK_NAME", ("LoadErrorsTest" + std::to_string(getpid())).c_str(), 1);
    }
};

TEST_F(LoadErrorsTest, EachBadModuleIsNamedAndTheRestRun) {
    const std::string dir = ScratchDir();
    std::ofstream(dir + "/Garbage.so") << "not a shared object\n";
    // A FIFO would hold the loader for ever, waiting for a writer.
    ASSERT_EQ(mkfifo((dir + "/Pipe.so").c_str(), 0600), 0);
    std::ofstream panel(dir + "/errors.panel");
    panel << "gauge /no/such/Missing.so 0 0\n"
          << "gauge Garbage.so 0 50\n"
          << "gauge Pipe.so 0 60\n";
    for (const ForgedModule& forged : ForgedModules()) panel << "gauge " << ForgedPath(forged.damage) << " 0 100\n";
    panel << "gauge TestFixtureGauge 10 10\n";
    panel.close();
    const PanelRun run =
        RunPanelHost("var 201 7\nvar 301 5\nframe\nclick Missing 1 1\nclick TestFixtureGauge 15 25\nframe\ndump\n",
                     {"--panel", dir + "/errors.panel"});
    ASSERT_EQ(run.status, 0) << run.errors;

    std::vector<std::string> expected = {
        "/no/such/Missing.so: no such file; the gauge Missing does not run",
        dir + "/Garbage.so: cannot load: ",
        dir + "/Pipe.so: not a regular file; the gauge Pipe does not run",
        "line 4: click Missing: the gauge did not load (no such file)",
    };
    for (const ForgedModule& forged : ForgedModules())
        if (!forged.problem.empty())
            expected.push_back(ForgedPath(forged.damage) + ": " + forged.problem + "; the gauge forged_" +
                               forged.damage + " does not run");
    for (const std::string& line : expected)
        EXPECT_NE(run.errors.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << run.errors;

    const nlohmann::json gauges = run.State().at("gauges");
    ASSERT_EQ(gauges.size(), 2u) << "only the fixture and the undamaged forged gauge loaded";
    EXPECT_EQ(gauges.at("TestFixtureGauge").at("texts").at("1"), "8") << "7 and one click";
    EXPECT_EQ(gauges.at("forged_intact").at("texts").at("1"), "5");
}

TEST_F(LoadErrorsTest, TheProbeNamesEachForgedModuleAndDescribesTheRest) {
    std::vector<std::string> words = {GAUGE_PROBE_BINARY};
    for (const ForgedModule& forged : ForgedModules())
        if (!forged.problem.empty()) words.push_back(ForgedPath(forged.damage));
    words.push_back("TestFixtureGauge");
    const PanelRun run = RunProgram(words);
    EXPECT_EQ(run.status, 1) << "a module did not load";
    for (const ForgedModule& forged : ForgedModules()) {
        if (forged.problem.empty()) continue;
        const std::string line = "gauge_probe: " + ForgedPath(forged.damage) + ": " + forged.problem + "\n";
        EXPECT_NE(run.errors.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << run.errors;
    }
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.front().rfind("gauge \"TestFixtureGauge\"", 0), 0u) << run.lines.front();
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "  Kill:"), run.lines.end())
        << "the fixture ran to its end";
}

// The probe takes a gauge's short name as scripts do, and a name it finds no
// module for is refused, naming the modules there are. Its clicks on the
// switches make no sound, and so no word from ALSA or OpenAL on a machine
// without a sound output.
TEST(GaugeProbeNames, ShortNamesAreTheGaugesAndAnUnknownNameListsTheModules) {
    const struct {
        const char* name;
        const char* probed;  // the gauge described first
    } rows[] = {{"MCP", "TLX-M410-MCP-v3s"},
                {"NDSW", "TLX-M410-NDSW-2K-v1s"},
                {"FDSW", "TLX-M410-FDSW-2K-v1s"},
                {"TLX-M410-ENSW-2K-v1s", "TLX-M410-ENSW-2K-v1s"}};
    for (const auto& row : rows) {
        const PanelRun run = RunProgram({GAUGE_PROBE_BINARY, row.name});
        EXPECT_EQ(run.status, 0) << row.name << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << row.name << ": the switches' clicks go nowhere, without a word";
        ASSERT_FALSE(run.lines.empty()) << row.name;
        EXPECT_EQ(run.lines.front().rfind(std::string("gauge \"") + row.probed + "\"", 0), 0u) << run.lines.front();
    }
    const PanelRun unknown = RunProgram({GAUGE_PROBE_BINARY, "MCP", "mcp"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.lines.empty()) << "nothing probed";
    EXPECT_NE(unknown.errors.find("gauge_probe: no module mcp in "), std::string::npos) << unknown.errors;
    for (const char* listed : {"TLX-M410-MCP-v3s (MCP)", "TLX-M410-NDSW-2K-v1s (NDSW)", "TLX-M410-ENSW-2K-v1s (ENSW)",
                               "TLX-M410-FDSW-2K-v1s (FDSW)"})
        EXPECT_NE(unknown.errors.find(listed), std::string::npos) << listed << " in " << unknown.errors;
}

}  // namespace
