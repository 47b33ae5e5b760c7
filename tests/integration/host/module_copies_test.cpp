// A module and two copies of its file on one panel, beside a gauge of another
// module: the three load and read the host's variables alike.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"
#include "tests/integration/host/panel_process.h"

namespace panel {
namespace {

constexpr char kMcp[] = "TLX-M410-MCP-v3s";

TEST(ModuleCopiesTest, CopiesLoadApartAndReadTheVariablesAlike) {
    // Sends the switches' clicks to OpenAL Soft's null driver, so the test needs no sound output
    // and stays silent about having none.
    setenv("ALSOFT_DRIVERS", "null", 1);
    namespace fs = std::filesystem;
    const fs::path dir = ScratchDir();
    // The module is copied into the scratch directory under two other names, so the panel names
    // three different files that hold the same module.
    const fs::path module = fs::path(GAUGE_MODULE_DIR) / (std::string(kMcp) + ".so");
    fs::copy_file(module, dir / "mcp-left.so", fs::copy_options::overwrite_existing);
    fs::copy_file(module, dir / "mcp-right.so", fs::copy_options::overwrite_existing);
    // The order fixes the gauge indices used below: 0 is the module by its own name, 1 and 3 are
    // the copies, and 2 is the NDSW gauge of another module.
    const std::string panel_text = "gauge " + std::string(kMcp) +
                                   " 0 0\ngauge mcp-left.so 0 100\ngauge TLX-M410-NDSW-2K-v1s 0 200\n"
                                   "gauge mcp-right.so 0 300\n";
    PanelLayout layout;
    std::string error;
    // Both the module directory and the scratch directory are given, so the short module names and
    // the copied file names can each be found.
    ASSERT_TRUE(ParsePanel(panel_text, GAUGE_MODULE_DIR, dir.string(), &layout, &error)) << error;
    PanelHost host;
    host.SetLog([](const std::string&) {});
    // Load returns how many gauges loaded, so 4 means every line of the panel, both copies
    // included, produced a running gauge.
    ASSERT_EQ(host.Load(layout), 4u);
    host.InstallAll();

    const struct {
        uint32_t variable;
        double value;
    } changes[] = {{kVarSelectedHeading, 270},
                   {kVarSelectedAltitude, 12000},
                   {kVarSelectedAirspeed, 250},
                   {kVarSelectedHeading, 5},
                   {kVarSelectedAltitude, 99999.5}};
    // Each change is set and followed by a single Cycle before any reading is compared, so all
    // gauges have seen the same variables.
    for (const auto& change : changes) {
        host.SetVariable(change.variable, change.value);
        host.Cycle();
        // Only the copies, at indices 1 and 3, are compared with gauge 0; index 2 belongs to
        // another module and has other children.
        for (size_t copy : {1u, 3u}) {
            const HostedGauge& first = host.gauge(0);
            const HostedGauge& gauge = host.gauge(copy);
            ASSERT_EQ(gauge.readings.size(), first.readings.size());
            for (size_t i = 0; i < gauge.readings.size(); ++i) {
                EXPECT_EQ(gauge.readings[i].text, first.readings[i].text) << gauge.name << " child " << i;
                EXPECT_EQ(gauge.readings[i].result, first.readings[i].result) << gauge.name << " child " << i;
            }
        }
    }
    // After the last heading change to 5, a readout of the right-hand copy shows "005", so the
    // copies track the variables and do not just agree on a fixed text.
    bool heading_shown = false;
    for (const ElementReading& reading : host.gauge(3).readings) heading_shown |= reading.text == "005";
    EXPECT_TRUE(heading_shown) << "the copies' readouts follow the variables";
}

}  // namespace
}  // namespace panel
