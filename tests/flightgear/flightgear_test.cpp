// The panel flying a real FlightGear (the one the fixture started): every
// mapped knob and mode both ways, clicked on the panel and seen in the
// simulator's properties, changed in the simulator and seen on the panel;
// then a flight in which the panel's heading and altitude holds steer the
// aircraft through a 90 degree turn.
#include <gtest/gtest.h>

#include <math.h>
#include <time.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/simulators/flightgear_sim.h"
#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"
#include "host/simulators/property_link.h"
#include "mcp/layout.h"

namespace panel {
namespace {

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

// A second client of FlightGear's property server: what the test sets and
// reads there, as another program (or the pilot) would.
class Probe : public PropertyListener {
public:
    Probe(int port, std::vector<std::string> paths) : paths_(paths), link_(std::move(paths), this) {
        std::string error;
        EXPECT_TRUE(link_.SetPeer("127.0.0.1", port, &error)) << error;
    }
    void Service() { link_.Service(NowMs()); }
    bool Ready() const { return link_.connected() && link_.answered(); }
    size_t Index(const std::string& path) const {
        for (size_t i = 0; i < paths_.size(); ++i)
            if (paths_[i] == path) return i;
        ADD_FAILURE() << path << " is not a probe property";
        return 0;
    }
    void Set(const std::string& path, const std::string& value) { EXPECT_TRUE(link_.Set(Index(path), value)); }
    void Ask(const std::string& path) { link_.Get(Index(path)); }
    bool Answered() const { return link_.answered(); }
    const std::string& Value(const std::string& path) const { return values_[Index(path)]; }

private:
    void PropertyValue(size_t property, std::string_view value) override { values_[property] = std::string(value); }
    void PropertyMissing(size_t property) override { ADD_FAILURE() << "FlightGear has no " << paths_[property]; }
    void LinkMessage(const std::string&) override {}

    std::vector<std::string> paths_;
    mutable std::map<size_t, std::string> values_;
    PropertyLink link_;
};

const char* const kProbed[] = {
    "/autopilot/settings/heading-bug-deg",
    "/autopilot/settings/target-altitude-ft",
    "/autopilot/settings/target-speed-kt",
    "/autopilot/settings/vertical-speed-fpm",
    "/instrumentation/nav[0]/radials/selected-deg",
    "/autopilot/locks/heading",
    "/autopilot/locks/altitude",
    "/autopilot/locks/speed",
    "/orientation/heading-magnetic-deg",
    "/position/altitude-ft",
    "/sim/time/elapsed-sec",
};

constexpr int64_t kWaitMs = 20000;  // for one answer of FlightGear's; it takes tens of ms

class FlightGearTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string port = ReadFile(FLIGHTGEAR_TEST_DIR "/port");
        if (port.empty()) {
            const std::string reason = ReadFile(FLIGHTGEAR_TEST_DIR "/skip");
            GTEST_SKIP() << (reason.empty() ? "FlightGear is not running" : reason);
        }
        PanelLayout layout;
        std::string error;
        ASSERT_TRUE(LoadPanelFile(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &layout, &error)) << error;
        ASSERT_GT(host_.Load(layout), 0u);
        host_.InstallAll();
        host_.SetEventObserver([this](const HostedGauge*, uint32_t event_id, uint32_t) {
            log_.push_back("event " + std::to_string(event_id) + " " + EventName(event_id));
        });
        mcp_ = host_.FindGauge("TLX-M410-MCP-v3s");
        ASSERT_GE(mcp_, 0);
        auto simulator = OpenSimulator(
            "flightgear:127.0.0.1:" + port, "", host_.model(),
            [this](const std::string& line) { log_.push_back(line); }, &error);
        ASSERT_NE(simulator, nullptr) << error;
        host_.SetSimulator(std::move(simulator));
        ASSERT_TRUE(AwaitSimulator(host_.simulator(), kAwaitSimulatorMs)) << host_.simulator().Status().message;
        probe_ =
            std::make_unique<Probe>(std::stoi(port), std::vector<std::string>(std::begin(kProbed), std::end(kProbed)));
        ASSERT_TRUE(Until([&] { return probe_->Ready(); }));
    }

    void TearDown() override {
        if (!HasFailure()) return;
        for (const std::string& line : log_) fprintf(stderr, "simulator: %s\n", line.c_str());
    }

    // Runs host cycles at the host's rhythm, the probe serviced between
    // them, until condition holds; false when it does not within timeout_ms.
    bool Until(const std::function<bool()>& condition, int64_t timeout_ms = kWaitMs) {
        const int64_t until = NowMs() + timeout_ms;
        for (;;) {
            probe_ ? probe_->Service() : void();
            if (condition()) return true;
            if (NowMs() > until) return false;
            host_.simulator().Pace(int(1000.0 / kHostCyclesPerSecond));
            host_.Cycle();
        }
    }
    // The property's value as FlightGear has it now.
    std::string Read(const std::string& path) {
        probe_->Ask(path);
        EXPECT_TRUE(Until([&] { return probe_->Answered(); }));
        return probe_->Value(path);
    }
    bool PropertyBecomes(const std::string& path, const std::string& value) {
        return Until([&] { return Read(path) == value; });
    }
    // Clicks the middle of a control of the mode control panel.
    void Click(McpControlId control) {
        const McpBox& box = kMcpLayout[control].box;
        host_.mouse().Press(size_t(mcp_), box.x + box.width / 2, box.y + box.height / 2, NowMs());
        host_.mouse().Release(NowMs());
    }
    std::string Window(int child) const { return host_.gauge(size_t(mcp_)).readings[size_t(child)].text; }

    PanelHost host_;
    int mcp_ = -1;
    std::vector<std::string> log_;
    std::unique_ptr<Probe> probe_;
};

// A knob: its two halves on the MCP, the property it moves, its window.
struct Knob {
    const char* name;
    McpControlId increase, decrease;
    const char* property;
    int window;          // the MCP's child
    const char* start;   // set in FlightGear
    const char* shown;   // what the window then shows
    const char* raised;  // the property after one step up
};

void PrintTo(const Knob& knob, std::ostream* out) { *out << knob.name; }

class KnobBothWays : public FlightGearTest, public ::testing::WithParamInterface<Knob> {};

TEST_P(KnobBothWays, SimulatorValueShowsAndTheKnobMovesIt) {
    const Knob& knob = GetParam();
    probe_->Set(knob.property, knob.start);
    EXPECT_TRUE(Until([&] { return Window(knob.window) == knob.shown; }))
        << knob.name << " window shows \"" << Window(knob.window) << "\"";
    Click(knob.increase);
    EXPECT_TRUE(PropertyBecomes(knob.property, knob.raised)) << knob.name << ": " << Read(knob.property);
    Click(knob.decrease);
    EXPECT_TRUE(PropertyBecomes(knob.property, knob.start)) << knob.name << ": " << Read(knob.property);
    EXPECT_TRUE(Until([&] { return Window(knob.window) == knob.shown; })) << knob.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DefaultMapping, KnobBothWays,
    testing::Values(
        Knob{"heading",        kMcpHeadingIncrease,  kMcpHeadingDecrease,   "/autopilot/settings/heading-bug-deg",          3, "123",   "123",   "124"},
        Knob{"heading wrap"  , kMcpHeadingIncrease,  kMcpHeadingDecrease,   "/autopilot/settings/heading-bug-deg",          3, "359",   "359",   "0"},
        Knob{"altitude",       kMcpAltitudeIncrease, kMcpAltitudeDecrease,  "/autopilot/settings/target-altitude-ft",       4, "12300", "12300", "12400"},
        Knob{"speed",          kMcpSpeedIncrease,    kMcpSpeedDecrease,     "/autopilot/settings/target-speed-kt",          5, "105",   "105",   "106"},
        Knob{"vertical speed", kMcpVerticalSpeedUp,  kMcpVerticalSpeedDown, "/autopilot/settings/vertical-speed-fpm",       6, "-500",  "-0500", "-400"},
        Knob{"course",         kMcpCourseIncrease,   kMcpCourseDecrease,    "/instrumentation/nav[0]/radials/selected-deg", 7, "45",    "045",   "46"}),
    [](const testing::TestParamInfo<Knob>& row) {
        std::string name = row.param.name;
        for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });
// clang-format on

// A mode button: where it is, the lock it sets, the light that shows it.
struct Mode {
    const char* name;
    McpControlId button;
    const char* lock;
    const char* mode;
    uint32_t light;
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class ModeBothWays : public FlightGearTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(ModeBothWays, ButtonSetsTheLockAndTheLockLightsTheLight) {
    const Mode& mode = GetParam();
    // Off in FlightGear before the click, and so on the panel: FlightGear
    // takes the lines of its two connections in no set order.
    probe_->Set(mode.lock, "");
    ASSERT_TRUE(PropertyBecomes(mode.lock, "")) << mode.name;
    ASSERT_TRUE(Until([&] { return host_.model().Get(mode.light) == 0; })) << mode.name;
    Click(mode.button);
    EXPECT_TRUE(PropertyBecomes(mode.lock, mode.mode)) << mode.name << ": " << Read(mode.lock);
    Click(mode.button);
    EXPECT_TRUE(PropertyBecomes(mode.lock, "")) << mode.name << ": " << Read(mode.lock);
    // Engaged and let go from outside: the light follows.
    probe_->Set(mode.lock, mode.mode);
    EXPECT_TRUE(Until([&] { return host_.model().Get(mode.light) == 1; })) << mode.name;
    probe_->Set(mode.lock, "");
    EXPECT_TRUE(Until([&] { return host_.model().Get(mode.light) == 0; })) << mode.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DefaultMapping, ModeBothWays,
    testing::Values(
        Mode{"HDG_HOLD", kMcpHdgHold, "/autopilot/locks/heading",  "dg-heading-hold",     kVarHdgHold},
        Mode{"ALT_HOLD", kMcpAltHold, "/autopilot/locks/altitude", "altitude-hold",       kVarAltHold},
        Mode{"VS",       kMcpVs,      "/autopilot/locks/altitude", "vertical-speed-hold", kVarVs},
        Mode{"SPD",      kMcpSpd,     "/autopilot/locks/speed",    "speed-with-throttle", kVarSpd},
        Mode{"LVL",      kMcpLvl,     "/autopilot/locks/heading",  "wing-leveler",        kVarLvl},
        Mode{"NAV",      kMcpNav,     "/autopilot/locks/heading",  "nav1-hold",           kVarNav}),
    [](const testing::TestParamInfo<Mode>& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(FlightGearTest, DisengageBarClearsEveryLock) {
    probe_->Set("/autopilot/locks/heading", "dg-heading-hold");
    probe_->Set("/autopilot/locks/altitude", "altitude-hold");
    probe_->Set("/autopilot/locks/speed", "speed-with-throttle");
    ASSERT_TRUE(Until([&] { return host_.model().Get(kVarSpd) == 1 && host_.model().Get(kVarAltHold) == 1; }));
    Click(kMcpDisengage);
    EXPECT_TRUE(PropertyBecomes("/autopilot/locks/heading", ""));
    EXPECT_TRUE(PropertyBecomes("/autopilot/locks/altitude", ""));
    EXPECT_TRUE(PropertyBecomes("/autopilot/locks/speed", ""));
}

double Number(const std::string& text) { return text.empty() ? NAN : atof(text.c_str()); }

double HeadingError(double heading, double selected) { return fabs(remainder(heading - selected, 360.0)); }

// HDG HOLD and ALT HOLD engaged on the panel, the heading knob turned
// through 90 degrees: the aircraft ends on the selected heading and altitude.
TEST_F(FlightGearTest, PanelFliesATurnOnHeadingAndAltitudeHold) {
    const double heading = Number(Read("/orientation/heading-magnetic-deg"));
    const double altitude = Number(Read("/position/altitude-ft"));
    ASSERT_TRUE(std::isfinite(heading) && std::isfinite(altitude));
    // The windows start where the aircraft is.
    const long start_heading = lround(heading) % 360;
    const long selected_altitude = lround(altitude / 100.0) * 100;
    // In this order: once the panel shows the altitude, FlightGear has
    // taken the lines before it.
    probe_->Set("/autopilot/locks/heading", "");
    probe_->Set("/autopilot/locks/altitude", "");
    probe_->Set("/autopilot/settings/heading-bug-deg", std::to_string(start_heading));
    probe_->Set("/autopilot/settings/target-altitude-ft", std::to_string(selected_altitude));
    ASSERT_TRUE(Until([&] {
        return host_.model().Get(kVarSelectedHeading) == double(start_heading) &&
               host_.model().Get(kVarSelectedAltitude) == double(selected_altitude);
    }));
    Click(kMcpAltHold);
    Click(kMcpHdgHold);
    for (int i = 0; i < 90; ++i) {
        Click(kMcpHeadingIncrease);  // one degree up
        host_.Cycle();
    }
    const double selected = double((start_heading + 90) % 360);
    EXPECT_EQ(host_.model().Get(kVarSelectedHeading), selected);
    ASSERT_TRUE(PropertyBecomes("/autopilot/settings/heading-bug-deg", std::to_string(lround(selected))));
    EXPECT_EQ(Read("/autopilot/locks/heading"), "dg-heading-hold");
    EXPECT_EQ(Read("/autopilot/locks/altitude"), "altitude-hold");

    // Within 120 s of simulated time (a standard rate turn of 90 degrees
    // takes 30 s), on heading and altitude, and there still.
    const double start = Number(Read("/sim/time/elapsed-sec"));
    double heading_error = 0, altitude_error = 0, elapsed = 0;
    const bool settled = Until(
        [&] {
            elapsed = Number(Read("/sim/time/elapsed-sec")) - start;
            heading_error = HeadingError(Number(Read("/orientation/heading-magnetic-deg")), selected);
            altitude_error = fabs(Number(Read("/position/altitude-ft")) - double(selected_altitude));
            return (elapsed > 60 && heading_error < 10 && altitude_error < 200) || elapsed > 120;
        },
        240000);
    EXPECT_TRUE(settled) << "the simulation did not run 120 s";
    EXPECT_LT(heading_error, 10) << "after " << elapsed << " s of simulated time";
    EXPECT_LT(altitude_error, 200) << "after " << elapsed << " s of simulated time";
    EXPECT_LE(elapsed, 120);
}

}  // namespace
}  // namespace panel
