// A panel naming modules that are missing or do not bind: each is reported
// with its file and what is wrong, and the other gauges still run.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/host/panel_process.h"

namespace {

TEST(LoadErrorsTest, EachBadModuleIsNamedAndTheRestRun) {
    const std::string dir = ScratchDir();
    std::ofstream(dir + "/Garbage.so") << "not a shared object\n";
    std::ofstream(dir + "/errors.panel") << "gauge /no/such/Missing.so 0 0\n"
                                         << "gauge Garbage.so 0 50\n"
                                         << "gauge " << NO_EXPORTS_MODULE << " 0 100\n"
                                         << "gauge " << WRONG_ID_MODULE << " 0 150\n"
                                         << "gauge TestFixtureGauge 10 10\n";
    const std::string block = "LoadErrorsTest" + std::to_string(getpid());
    setenv("FIXTURE_BLOCK_NAME", block.c_str(), 1);  // the fixture keeps to its own block
    const PanelRun run = RunPanelHost(
        "var 201 7\nframe\nclick Missing 1 1\nclick TestFixtureGauge 15 25\nframe\ndump\n",
        {"--panel", dir + "/errors.panel"});
    ASSERT_EQ(run.status, 0) << run.errors;

    for (const std::string& expected : std::vector<std::string>{
             "/no/such/Missing.so: no such file; the gauge Missing does not run",
          dir + "/Garbage.so: cannot load: ",
          std::string(NO_EXPORTS_MODULE) + ": no \"Linkage\" export; the gauge not_a_gauge does not run",
          std::string(WRONG_ID_MODULE) + ": \"Linkage\" does not carry module id 0x13; the gauge wrong_id_gauge does not run",
             "line 3: click Missing: the gauge did not load (no such file)"}) {
        EXPECT_NE(run.errors.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << run.errors;
    }

    const nlohmann::json state = run.State();
    ASSERT_EQ(state.at("gauges").size(), 1u) << "only the fixture loaded";
    EXPECT_EQ(state.at("gauges").at("TestFixtureGauge").at("texts").at("1"), "8") << "7 and one click";
}

}  // namespace
