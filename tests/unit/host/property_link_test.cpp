// The property link and the FlightGear simulator against a scripted fake of
// FlightGear's property server: subscriptions and first values, pushes,
// writes, a refused connection, a connection lost mid-line, garbage, a slow
// peer, a property that does not exist; then events and variables through
// the mapping.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"
#include "host/simulators/flightgear_sim.h"
#include "host/simulators/property_link.h"
#include "tests/support/fake_property_server.h"

namespace panel {
namespace {

using fakes::FakePropertyServer;

// The link is driven with monotonic milliseconds, which a change of the wall clock cannot move
// back.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Records every listener callback. values is keyed by the property's position in the path list and
// keeps the last value; value_count counts every delivery, repeats included.
struct Recorder : PropertyListener {
    void LinkUp() override { ++ups; }
    void LinkDown() override { ++downs; }
    void PropertyValue(size_t property, std::string_view value) override {
        values[property] = std::string(value);
        ++value_count;
    }
    void PropertyMissing(size_t property) override { missing.push_back(property); }
    void LinkMessage(const std::string& text) override { messages.push_back(text); }

    int ups = 0, downs = 0, value_count = 0;
    std::map<size_t, std::string> values;
    std::vector<size_t> missing;
    std::vector<std::string> messages;
};

class PropertyLinkTest : public ::testing::Test {
protected:
    // An empty string is a real value on the server, distinct from a property that does not exist.
    void SetUp() override {
        server_.Write("/autopilot/settings/heading-bug-deg", "90");
        server_.Write("/autopilot/locks/heading", "");
        server_.Write("/instrumentation/nav[0]/radials/selected-deg", "45");
    }
    void Open(std::vector<std::string> paths = {"/autopilot/settings/heading-bug-deg", "/autopilot/locks/heading",
                                                "/instrumentation/nav[0]/radials/selected-deg"}) {
        // recorder_ is declared before link_, so it is destroyed after the link and outlives every
        // callback the link makes.
        link_ = std::make_unique<PropertyLink>(std::move(paths), &recorder_);
        std::string error;
        ASSERT_TRUE(link_->SetPeer("127.0.0.1", server_.port(), &error)) << error;
    }
    // Services the link until condition holds; false after 5 s without.
    bool Pump(const std::function<bool()>& condition) {
        // WaitFor polls the lambda, so each poll services the link once before testing the
        // condition.
        return FakePropertyServer::WaitFor([&] {
            link_->Service(NowMs());
            return condition();
        });
    }
    // Services the link for a while, for what is on its way to arrive.
    void Settle() {
        // For 20 ms, each round waits up to 5 ms for input and then services the link.
        const int64_t until = NowMs() + 20;
        while (NowMs() < until) link_->Wait(NowMs(), 5), link_->Service(NowMs());
    }
    bool Said(const std::string& part) const {
        // Matches any message that contains part, not only whole messages.
        for (const std::string& message : recorder_.messages)
            if (message.find(part) != std::string::npos) return true;
        return false;
    }

    FakePropertyServer server_;
    Recorder recorder_;
    std::unique_ptr<PropertyLink> link_;
};

TEST_F(PropertyLinkTest, SubscribesReadsFirstValuesAndTakesPushes) {
    Open();
    // All three first values must arrive before the test looks at what was sent.
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    EXPECT_EQ(recorder_.values[0], "90");
    EXPECT_EQ(recorder_.values[1], "");
    EXPECT_EQ(recorder_.values[2], "45");
    const std::vector<std::string> sent = server_.Received();
    // The expected count is one leading "data" line plus three lines per path: 1 + 3 * 3 = 10.
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(sent[0], "data");
    // For each path, dump, then subscribe, then get, all sent in that order.
    EXPECT_EQ(sent[1], "dump /autopilot/settings/heading-bug-deg");
    EXPECT_EQ(sent[2], "subscribe /autopilot/settings/heading-bug-deg");
    EXPECT_EQ(sent[3], "get /autopilot/settings/heading-bug-deg");
    EXPECT_TRUE(recorder_.missing.empty());
    EXPECT_TRUE(Said("connected to FlightGear at 127.0.0.1:"));

    // The simulator's own change, pushed; the nav[0] path comes back without
    // its index, as FlightGear writes it.
    server_.Write("/instrumentation/nav/radials/selected-deg", "270.5");
    server_.Write("/autopilot/locks/heading", "dg-heading-hold");
    // Both pushes must land; the nav[0] value arriving under the index-less path proves the path
    // is matched canonically.
    ASSERT_TRUE(Pump([&] { return recorder_.values[2] == "270.5" && recorder_.values[1] == "dg-heading-hold"; }));
}

TEST_F(PropertyLinkTest, SetsReachTheServerAndComeBackAsPushes) {
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    // Set takes the property's index in the path list, not its path.
    ASSERT_TRUE(link_->Set(0, "123"));
    ASSERT_TRUE(link_->Set(1, "wing leveler"));  // a value with a blank goes whole
    ASSERT_TRUE(link_->Set(1, ""));
    // The refused value returns false, and no part of it may reach the server, which the final
    // comparison checks.
    EXPECT_FALSE(link_->Set(1, "two\r\nlines")) << "a line break would smuggle in a command";
    ASSERT_TRUE(Pump([&] { return server_.Value("/autopilot/settings/heading-bug-deg") == "123"; }));
    ASSERT_TRUE(Pump([&] { return recorder_.values[0] == "123"; }));
    // The server reads its lines on a thread of its own: wait for the last.
    auto sets = [&] {
        // Collects only the "set " lines, in the order the server received them.
        std::vector<std::string> found;
        for (const std::string& line : server_.Received())
            if (line.rfind("set ", 0) == 0) found.push_back(line);
        return found;
    };
    ASSERT_TRUE(Pump([&] { return sets().size() >= 3; }));
    // Settle gives any stray extra line time to arrive, so the exact comparison below would catch
    // it.
    Settle();
    EXPECT_EQ(sets(),
              (std::vector<std::string>{"set /autopilot/settings/heading-bug-deg 123",
                                        "set /autopilot/locks/heading wing leveler", "set /autopilot/locks/heading "}))
        << "in order, and nothing of the refused value";
}

TEST_F(PropertyLinkTest, AMissingPropertyIsReportedAndTheOthersStillRead) {
    // The missing path sits in the middle, so the paths on both sides of it are checked.
    Open({"/autopilot/settings/heading-bug-deg", "/no/such/property", "/autopilot/locks/heading"});
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    // Only index 1 is reported missing.
    EXPECT_EQ(recorder_.missing, std::vector<size_t>{1});
    EXPECT_EQ(recorder_.values[0], "90");
    // The heading lock was seeded with an empty value in SetUp.
    EXPECT_EQ(recorder_.values[2], "");
    EXPECT_FALSE(Said("unexpected line")) << "the dump's answer was taken as garbage";
}

TEST_F(PropertyLinkTest, RefusedConnectionIsSaidOnceAndRetriedUntilItWorks) {
    server_.StopListening();
    Open();
    // At least two downs means the link kept retrying after the first refusal.
    ASSERT_TRUE(Pump([&] { return recorder_.downs >= 2; })) << "tried again after the refusal";
    EXPECT_FALSE(link_->connected());
    EXPECT_TRUE(Said("cannot connect to FlightGear at 127.0.0.1:"));
    // A single message in total, although the connection was refused on every attempt.
    EXPECT_EQ(recorder_.messages.size(), 1u) << "said once, not once per attempt";
    // Set fails while the link is down rather than holding the value for later.
    EXPECT_FALSE(link_->Set(0, "1")) << "nothing is queued while down";
    server_.Listen();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    EXPECT_TRUE(link_->connected());
    EXPECT_EQ(link_->status().rfind("connected to FlightGear", 0), 0u);
}

TEST_F(PropertyLinkTest, ConnectionLostMidLineDropsThePartAndReconnects) {
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    const int values_before = recorder_.value_count;
    // A line without its end must stay buffered and be discarded when the connection drops.
    server_.SendRaw("/autopilot/settings/heading-bug-deg=12");  // no line end: cut off
    server_.Disconnect();
    // Exactly one down; the value count then shows that the cut-off part was never delivered.
    ASSERT_TRUE(Pump([&] { return recorder_.downs == 1; }));
    EXPECT_EQ(recorder_.value_count, values_before) << "half a line was taken as a value";
    EXPECT_EQ(recorder_.values[0], "90");
    EXPECT_TRUE(Said("lost the connection to FlightGear"));
    EXPECT_NE(link_->status().find("reconnecting"), std::string::npos);
    // Back by itself, reading the values afresh.
    server_.Write("/autopilot/settings/heading-bug-deg", "200");
    // The second up reads the values afresh, so the value written while down shows up.
    ASSERT_TRUE(Pump([&] { return recorder_.ups == 2 && recorder_.values[0] == "200"; }));
    // Two connections in total: the first and one reconnect.
    EXPECT_EQ(server_.connections(), 2);
}

TEST_F(PropertyLinkTest, GarbageIsIgnoredSaidOnceAndPushesGoOn) {
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    // The garbage is a plain-text line, control and high bytes, an empty path, a path not
    // subscribed and a 5000-byte line. A valid push follows it to show that reading goes on.
    server_.SendRaw("hello there\r\n\x01\x02\xff\r\n=5\r\n/not/subscribed=7\r\n" + std::string(5000, 'x') +
                    "\r\n/autopilot/settings/heading-bug-deg=33\r\n");
    ASSERT_TRUE(Pump([&] { return recorder_.values[0] == "33"; }));
    EXPECT_TRUE(link_->connected());
    EXPECT_EQ(recorder_.values[1], "") << "garbage was taken as a value";
    EXPECT_EQ(recorder_.values[2], "45");
    int garbage_messages = 0;
    for (const std::string& message : recorder_.messages)
        garbage_messages += message.find("unexpected line") != std::string::npos;
    // One "unexpected line" message for the whole burst, however many of its lines were bad.
    EXPECT_EQ(garbage_messages, 1);
}

TEST_F(PropertyLinkTest, LineSplitIntoPiecesIsTakenWhole) {
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    const int values_before = recorder_.value_count;
    // The pieces split the path, the number and the CR from the LF. The value may only be taken
    // once the LF arrives.
    for (const char* piece : {"/autopilot/sett", "ings/heading-bug-deg=2", "71", "\r", "\n"}) {
        server_.SendRaw(piece);
        Settle();  // the piece arrives on its own
        if (std::string(piece) != "\n") {
            EXPECT_EQ(recorder_.value_count, values_before) << "taken before its end";
        }
    }
    ASSERT_TRUE(Pump([&] { return recorder_.values[0] == "271"; }));
}

// A peer that pushes as fast as it can: one service of the link reads a
// bounded part of it, so the host's cycle goes on, and the rest comes at the
// following services, in order.
TEST_F(PropertyLinkTest, FloodIsReadABoundedPartAtEachService) {
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    const std::string line = "/autopilot/settings/heading-bug-deg=123\r\n";
    // The flood is at least eight times the per-service limit, with a distinct final value of 271
    // that marks its end.
    std::string flood;
    while (flood.size() < 8 * kMaxReceiveBytesPerService) flood += line;
    server_.SendRaw(flood + "/autopilot/settings/heading-bug-deg=271\r\n");
    // A line is 41 bytes, so one service can complete at most limit / 41 whole lines, plus one
    // whose start was left over from the service before.
    const int most_a_service = int(kMaxReceiveBytesPerService / line.size()) + 1;
    int largest = 0;
    ASSERT_TRUE(FakePropertyServer::WaitFor([&] {
        const int before = recorder_.value_count;
        link_->Service(NowMs());
        // Tracks the largest number of values any single service delivered.
        largest = std::max(largest, recorder_.value_count - before);
        return recorder_.values[0] == "271";
    }));
    EXPECT_LE(largest, most_a_service);
    // Each service must also make progress, or the flood would never end.
    EXPECT_GT(largest, 0);
    EXPECT_TRUE(link_->connected());
}

TEST_F(PropertyLinkTest, SlowPeerAnswersLateButInOrder) {
    // Every answer arrives 40 ms late, so the replies to dump and get trail the requests.
    server_.SetAnswerDelay(std::chrono::milliseconds(40));
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    EXPECT_EQ(recorder_.values[0], "90");
    EXPECT_EQ(recorder_.values[2], "45");
    // A late answer must not be taken as a missing property.
    EXPECT_TRUE(recorder_.missing.empty());
}

TEST_F(PropertyLinkTest, PeerThatStopsReadingIsDroppedAndReconnected) {
    Open();
    ASSERT_TRUE(Pump([&] { return recorder_.values.size() == 3; }));
    // With the server no longer reading, the link's outgoing data backs up.
    server_.SetReading(false);
    const std::string value(1000, '7');
    // Far more than the socket buffers and the link's own limit hold.
    for (int i = 0; i < 20000 && link_->connected(); ++i) {
        // The loop ends as soon as the link gives up; otherwise it stops after 20000 sets of 1000
        // bytes each.
        link_->Set(0, value);
        link_->Service(NowMs());
    }
    EXPECT_FALSE(link_->connected());
    EXPECT_TRUE(Said("does not read what is sent"));
    server_.SetReading(true);
    // Once the server reads again, the link reconnects by itself.
    ASSERT_TRUE(Pump([&] { return recorder_.ups == 2; }));
}

// Only an index of exactly [0] followed by '/' or the end is dropped. [1], [10] and "[0]x" stay as
// written.
TEST(CanonicalPropertyPath, DropsOnlyFirstIndexes) {
    EXPECT_EQ(CanonicalPropertyPath("/instrumentation/nav[0]/radials/selected-deg"),
              "/instrumentation/nav/radials/selected-deg");
    EXPECT_EQ(CanonicalPropertyPath("/a[1]/b[0]"), "/a[1]/b");
    EXPECT_EQ(CanonicalPropertyPath("/a[10]/b"), "/a[10]/b");
    EXPECT_EQ(CanonicalPropertyPath("/a[0]x/b"), "/a[0]x/b");
}

// ---------------------------------------------------------------- the simulator

class FlightGearSimTest : public ::testing::Test {
protected:
    // Every property in the default mapping is seeded, so the first read fills every mapped
    // variable.
    void SetUp() override {
        server_.Write("/autopilot/settings/heading-bug-deg", "90");
        server_.Write("/autopilot/settings/target-altitude-ft", "5000");
        server_.Write("/autopilot/settings/target-speed-kt", "100");
        server_.Write("/autopilot/settings/vertical-speed-fpm", "0");
        server_.Write("/instrumentation/nav[0]/radials/selected-deg", "45");
        server_.Write("/autopilot/locks/heading", "");
        server_.Write("/autopilot/locks/altitude", "");
        server_.Write("/autopilot/locks/speed", "");
        std::string error;
        SimMapping mapping;
        // GAUGE_DEFAULT_MAPPING and the other GAUGE_ constants are supplied by the build.
        ASSERT_TRUE(LoadSimMapping(GAUGE_DEFAULT_MAPPING, &mapping, &error)) << error;
        // The simulator writes into table_ and hands each log line to log_.
        sim_ = std::make_unique<FlightGearSimulator>(table_, std::move(mapping),
                                                     [this](const std::string& line) { log_.push_back(line); });
        ASSERT_TRUE(sim_->SetPeer("127.0.0.1", server_.port(), &error)) << error;
        // The selected altitude is used as a sign that the first values have come in.
        ASSERT_TRUE(Pump([&] { return table_.Get(kVarSelectedAltitude) == 5000; }));
    }
    bool Pump(const std::function<bool()>& condition) {
        return FakePropertyServer::WaitFor([&] {
            sim_->Exchange();
            return condition();
        });
    }
    // Counts log lines that contain part, so "logged once" can be checked.
    int Logged(const std::string& part) const {
        int count = 0;
        for (const std::string& line : log_) count += line.find(part) != std::string::npos;
        return count;
    }
    // Counts every "set " line the server has received.
    size_t Sets() const {
        size_t count = 0;
        for (const std::string& line : server_.Received()) count += line.rfind("set ", 0) == 0;
        return count;
    }

    FakePropertyServer server_;
    VariableTable table_;
    std::vector<std::string> log_;
    std::unique_ptr<FlightGearSimulator> sim_;
};

TEST_F(FlightGearSimTest, StartsFromTheSimulatorsValues) {
    EXPECT_EQ(table_.Get(kVarSelectedHeading), 90);
    EXPECT_EQ(table_.Get(kVarAltitudeSecond), 5000) << "two variables read one property";
    EXPECT_EQ(table_.Get(kVarSelectedAirspeed), 100);
    EXPECT_EQ(table_.Get(kVarSelectedCourse), 45);
    EXPECT_EQ(table_.Get(kVarHdgHold), 0);
    EXPECT_TRUE(sim_->Status().connected);
    // Attaching only subscribes and reads; it writes nothing to the simulator.
    EXPECT_EQ(Sets(), 0u) << "attaching wrote to the simulator";
}

struct PushCase {
    const char* path;
    const char* value;
    uint32_t variable;
    // The value the variable must show after the push. A lock mode string reads as 1 in that
    // mode's light variable.
    double reads;
};

// gtest uses this to print a case when it fails.
void PrintTo(const PushCase& push, std::ostream* out) {
    *out << push.path << " = " << testing::PrintToString(std::string(push.value));
}

class FlightGearPush : public FlightGearSimTest, public ::testing::WithParamInterface<PushCase> {};

// The nav case pushes the path without its index, as FlightGear writes it back.
TEST_P(FlightGearPush, PropertyChangeShowsInItsVariable) {
    server_.Write(GetParam().path, GetParam().value);
    EXPECT_TRUE(Pump([&] { return table_.Get(GetParam().variable) == GetParam().reads; }))
        << GetParam().path << "=" << GetParam().value << ": variable " << GetParam().variable << " reads "
        << table_.Get(GetParam().variable);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DefaultMapping, FlightGearPush,
    testing::Values(
        PushCase{"/autopilot/settings/heading-bug-deg",          "271",                 kVarSelectedHeading,        271},
        PushCase{"/autopilot/settings/target-altitude-ft",       "12000",               kVarSelectedAltitude,     12000},
        PushCase{"/autopilot/settings/target-speed-kt",          "120",                 kVarSelectedAirspeed,       120},
        PushCase{"/autopilot/settings/vertical-speed-fpm",       "-700",                kVarSelectedVerticalSpeed, -700},
        PushCase{"/instrumentation/nav/radials/selected-deg",    "300",                 kVarSelectedCourse,         300},
        PushCase{"/autopilot/locks/heading",                     "dg-heading-hold",     kVarHdgHold,                  1},
        PushCase{"/autopilot/locks/heading",                     "wing-leveler",        kVarLvl,                      1},
        PushCase{"/autopilot/locks/heading",                     "nav1-hold",           kVarNav,                      1},
        PushCase{"/autopilot/locks/altitude",                    "altitude-hold",       kVarAltHold,                  1},
        PushCase{"/autopilot/locks/altitude",                    "vertical-speed-hold", kVarVs,                       1},
        PushCase{"/autopilot/locks/altitude",                    "pitch-hold",          kVarAtt,                      1},
        PushCase{"/autopilot/locks/speed",                       "speed-with-throttle", kVarSpd,                      1}));
// clang-format on

// What FlightGear holds comes into the panel only as a finite number within
// the variable's range: a value that is no finite number leaves the variable
// as it was (said once), a finite one out of range is clamped.
struct HostileCase {
    const char* path;
    const char* value;
    uint32_t variable;
    double reads;  // after the push: the value before it (SetUp's) when refused
    // True when the value is no finite number, so the variable keeps its SetUp value and one
    // message is logged.
    bool refused;
};

void PrintTo(const HostileCase& push, std::ostream* out) {
    *out << push.path << " = " << testing::PrintToString(std::string(push.value));
}

class FlightGearHostilePush : public FlightGearSimTest, public ::testing::WithParamInterface<HostileCase> {};

// For example, "1e308" on the altitude is clamped to 50000 and "-1e308" to 0. "12abc", "1e400" and
// "Infinity" are refused like nan.
TEST_P(FlightGearHostilePush, LeavesTheVariableAsItWasOrClampsIt) {
    // The same value is pushed twice, with a marker between, to show that a repeated refusal is
    // not logged again.
    for (int i = 0; i < 2; ++i) {
        server_.Write(GetParam().path, GetParam().value);
        // A change of another property after it: once that is in, so is the push.
        server_.Write("/autopilot/locks/speed", i == 0 ? "speed-with-throttle" : "");
        // The speed lock alternates between a mode and empty, so each round's marker is a fresh
        // change.
        ASSERT_TRUE(Pump([&] { return table_.Get(kVarSpd) == (i == 0 ? 1 : 0); }));
        EXPECT_EQ(table_.Get(GetParam().variable), GetParam().reads)
            << GetParam().path << "=" << GetParam().value << ", push " << i + 1;
    }
    // The target altitude feeds two variables, and both must end up the same.
    if (GetParam().path == std::string("/autopilot/settings/target-altitude-ft")) {
        EXPECT_EQ(table_.Get(kVarAltitudeSecond), GetParam().reads) << "the ALT window's second variable";
    }
    EXPECT_EQ(Logged("which is no finite number"), GetParam().refused ? 1 : 0)
        << "a refused value is said once per property";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DefaultMapping, FlightGearHostilePush,
    testing::Values(
        HostileCase{"/autopilot/settings/target-altitude-ft", "nan",        kVarSelectedAltitude,  5000, true},
        HostileCase{"/autopilot/settings/target-altitude-ft", "-nan",       kVarSelectedAltitude,  5000, true},
        HostileCase{"/autopilot/settings/target-altitude-ft", "inf",        kVarSelectedAltitude,  5000, true},
        HostileCase{"/autopilot/settings/target-altitude-ft", "-inf",       kVarSelectedAltitude,  5000, true},
        HostileCase{"/autopilot/settings/target-altitude-ft", "1e400",      kVarSelectedAltitude,  5000, true},
        HostileCase{"/autopilot/settings/target-altitude-ft", "12abc",      kVarSelectedAltitude,  5000, true},
        HostileCase{"/autopilot/settings/target-altitude-ft", "1e308",      kVarSelectedAltitude, 50000, false},
        HostileCase{"/autopilot/settings/target-altitude-ft", "-1e308",     kVarSelectedAltitude,     0, false},
        HostileCase{"/autopilot/settings/target-altitude-ft", "50100",      kVarSelectedAltitude, 50000, false},
        HostileCase{"/autopilot/settings/heading-bug-deg",    "-1e308",     kVarSelectedHeading,      0, false},
        HostileCase{"/autopilot/settings/heading-bug-deg",    "Infinity",   kVarSelectedHeading,     90, true},
        HostileCase{"/autopilot/settings/target-speed-kt",    "1e308",      kVarSelectedAirspeed,   399, false},
        HostileCase{"/autopilot/settings/target-speed-kt",    "40",         kVarSelectedAirspeed,   100, false},
        HostileCase{"/autopilot/settings/target-speed-kt",    "nan",        kVarSelectedAirspeed,   100, true},
        HostileCase{"/autopilot/settings/vertical-speed-fpm", "-9000",      kVarSelectedVerticalSpeed, -8000, false},
        HostileCase{"/instrumentation/nav/radials/selected-deg", "1e308",   kVarSelectedCourse,     360, false}));
// clang-format on

// The built mode control panel on the default panel, flying the fake: what
// its ALT window shows while FlightGear's target altitude is absurd.
TEST(FlightGearPanel, AltWindowShowsASaneAltitudeWhateverTheSimulatorHolds) {
    FakePropertyServer server;
    server.Write("/autopilot/settings/target-altitude-ft", "5000");
    PanelLayout layout;
    std::string error;
    // The default panel, with its gauges loaded from the module directory.
    ASSERT_TRUE(LoadPanelFile(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &layout, &error)) << error;
    PanelHost host;
    host.SetLog([](const std::string&) {});
    host.Load(layout);
    // A negative index means the panel has no such gauge.
    const int mcp = host.FindGauge("TLX-M410-MCP-v3s");
    ASSERT_GE(mcp, 0);
    ASSERT_TRUE(host.gauge(size_t(mcp)).loaded()) << host.gauge(size_t(mcp)).error;
    SimMapping mapping;
    ASSERT_TRUE(LoadSimMapping(GAUGE_DEFAULT_MAPPING, &mapping, &error)) << error;
    // The simulator writes into the host's own variable table, which the gauge reads.
    auto sim = std::make_unique<FlightGearSimulator>(host.model().variables(), std::move(mapping),
                                                     [](const std::string&) {});
    ASSERT_TRUE(sim->SetPeer("127.0.0.1", server.port(), &error)) << error;
    host.SetSimulator(std::move(sim));
    host.InstallAll();
    constexpr size_t kAltWindow = 4;  // the root's child
    const auto alt_window = [&] { return host.gauge(size_t(mcp)).readings[kAltWindow].text; };
    const auto shows = [&](const std::string& text) {
        // Runs host cycles until the ALT window shows the text, or until WaitFor gives up.
        return FakePropertyServer::WaitFor([&] {
            host.Cycle();
            return alt_window() == text;
        });
    };
    // The window shows the altitude as five digits, zero-padded.
    ASSERT_TRUE(shows("05000")) << alt_window();
    // The heading is raised by one for each absurd value, so each round's marker is a new value.
    double heading = 100;
    for (const char* absurd : {"nan", "inf", "-inf", "1e400", "-1e999"}) {
        server.Write("/autopilot/settings/target-altitude-ft", absurd);
        // A change of another property after it: once that is in, so is the absurd value.
        heading += 1;
        // The heading is written as a whole number so the later comparison with the double is
        // exact.
        server.Write("/autopilot/settings/heading-bug-deg", std::to_string(int(heading)));
        ASSERT_TRUE(FakePropertyServer::WaitFor([&] {
            host.Cycle();
            return host.model().Get(kVarSelectedHeading) == heading;
        }));
        // Neither the window nor the variable may take the absurd value.
        EXPECT_EQ(alt_window(), "05000") << "after " << absurd;
        EXPECT_EQ(host.model().Get(kVarSelectedAltitude), 5000) << "after " << absurd;
    }
    server.Write("/autopilot/settings/target-altitude-ft", "1e308");
    // Finite values out of range are clamped, so the window shows the limits 50000 and 00000.
    EXPECT_TRUE(shows("50000")) << alt_window();
    server.Write("/autopilot/settings/target-altitude-ft", "-1e308");
    EXPECT_TRUE(shows("00000")) << alt_window();
}

struct EventCase {
    uint32_t event;
    const char* path;
    const char* before;
    const char* after;
};

// The event is printed by name, with its path and starting value.
void PrintTo(const EventCase& event, std::ostream* out) {
    *out << EventName(event.event) << " on " << event.path << " at "
         << testing::PrintToString(std::string(event.before));
}

class FlightGearEvent : public FlightGearSimTest, public ::testing::WithParamInterface<EventCase> {};

// Each case seeds before, applies the event and expects after. Heading wraps 359 to 0 and 0 to
// 359. Altitude 50 down one step stops at 0. Vertical speed -7950 stops at -8000. HDG HOLD turns
// the heading lock on from empty or wing-leveler, and off from its own mode.
TEST_P(FlightGearEvent, EventWritesItsProperty) {
    const std::vector<std::string>& paths = sim_->mapping().properties;
    // The index of the path in the mapping's properties; the nav case uses the indexed path, as
    // the mapping lists it.
    const size_t property = size_t(std::find(paths.begin(), paths.end(), GetParam().path) - paths.begin());
    ASSERT_LT(property, paths.size());
    server_.Write(GetParam().path, GetParam().before);
    // Waits until the simulator itself holds the seeded value, so the event builds on it.
    ASSERT_TRUE(Pump([&] { return sim_->PropertyValueText(property) == GetParam().before; }));
    EXPECT_TRUE(sim_->Apply(GetParam().event));
    EXPECT_TRUE(Pump([&] { return server_.Value(GetParam().path) == GetParam().after; }))
        << std::hex << GetParam().event << ": " << GetParam().path << " is \"" << server_.Value(GetParam().path)
        << "\"";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DefaultMapping, FlightGearEvent,
    testing::Values(
        EventCase{kEventHeadingIncrease,       "/autopilot/settings/heading-bug-deg",           "359",                 "0"},
        EventCase{kEventHeadingDecrease,       "/autopilot/settings/heading-bug-deg",           "0",                   "359"},
        EventCase{kEventAltitudeIncrease,      "/autopilot/settings/target-altitude-ft",        "5000",                "5100"},
        EventCase{kEventAltitudeDecrease,      "/autopilot/settings/target-altitude-ft",        "50",                  "0"},
        EventCase{kEventAirspeedIncrease,      "/autopilot/settings/target-speed-kt",           "100",                 "101"},
        EventCase{kEventVerticalSpeedDecrease, "/autopilot/settings/vertical-speed-fpm",        "-7950",               "-8000"},
        EventCase{kEventCourseIncrease,        "/instrumentation/nav[0]/radials/selected-deg",  "359",                 "0"},
        EventCase{kEventHdgHold,               "/autopilot/locks/heading",                      "",                    "dg-heading-hold"},
        EventCase{kEventHdgHold,               "/autopilot/locks/heading",                      "dg-heading-hold",     ""},
        EventCase{kEventHdgHold,               "/autopilot/locks/heading",                      "wing-leveler",        "dg-heading-hold"},
        EventCase{kEventAltHold,               "/autopilot/locks/altitude",                     "",                    "altitude-hold"},
        EventCase{kEventVs,                    "/autopilot/locks/altitude",                     "altitude-hold",       "vertical-speed-hold"},
        EventCase{kEventSpd,                   "/autopilot/locks/speed",                        "",                    "speed-with-throttle"},
        EventCase{kEventAutopilotDisengage,    "/autopilot/locks/altitude",                     "altitude-hold",       ""},
        EventCase{kEventAutothrottleModesOff,  "/autopilot/locks/speed",                        "speed-with-throttle", ""}));
// clang-format on

TEST_F(FlightGearSimTest, KnobStepsBuildOnEachOtherBeforeTheSimulatorAnswers) {
    // Five steps are taken without servicing in between; each one builds on the step before, not
    // on the server's value.
    for (int i = 0; i < 5; ++i) sim_->Apply(kEventHeadingIncrease);
    EXPECT_EQ(table_.Get(kVarSelectedHeading), 95) << "the window shows the steps at once";
    EXPECT_TRUE(Pump([&] { return server_.Value("/autopilot/settings/heading-bug-deg") == "95"; }));
}

// FlightGear sends back every write, late: a step's echo that comes in after
// the next step was taken must not undo that step, or the step after it
// would build on the old value and a turn of the knob lose clicks.
TEST_F(FlightGearSimTest, LateEchoOfAnEarlierStepDoesNotUndoTheLatest) {
    const std::string heading = "/autopilot/settings/heading-bug-deg";
    // The writes wait unread, so FlightGear's echoes can arrive only as the test writes them.
    server_.SetReading(false);  // the steps wait unread at FlightGear
    sim_->Apply(kEventHeadingIncrease);
    sim_->Apply(kEventHeadingIncrease);
    // The first step's echo, then a change of another property as a marker
    // that the echo has been taken in.
    server_.Write(heading, "91");
    server_.Write("/autopilot/settings/target-altitude-ft", "6000");
    ASSERT_TRUE(Pump([&] { return table_.Get(kVarSelectedAltitude) == 6000; }));
    EXPECT_EQ(table_.Get(kVarSelectedHeading), 92) << "the echo of 91 undid the step to 92";
    sim_->Apply(kEventHeadingIncrease);
    server_.SetReading(true);
    // Once the server reads again, the third step lands as 93 both at FlightGear and in the panel.
    EXPECT_TRUE(Pump([&] { return server_.Value(heading) == "93" && table_.Get(kVarSelectedHeading) == 93; }))
        << "FlightGear holds " << server_.Value(heading) << ", the panel " << table_.Get(kVarSelectedHeading);
    // Once the last write has come back, FlightGear's own changes show again.
    server_.Write(heading, "200");
    EXPECT_TRUE(Pump([&] { return table_.Get(kVarSelectedHeading) == 200; }));
}

TEST_F(FlightGearSimTest, EventWithoutPropertyIsLoggedOnceAndChangesNothing) {
    const size_t sets = Sets();
    for (int i = 0; i < 3; ++i) {
        // TOGA has no property in this mapping, and 0x12345 has no rule at all. Both are accepted,
        // and each is logged once across three tries.
        EXPECT_TRUE(sim_->Apply(kEventToga));
        EXPECT_TRUE(sim_->Apply(0x12345));
    }
    sim_->Pace(30);
    // Neither event wrote anything to the server.
    EXPECT_EQ(Sets(), sets);
    EXPECT_EQ(Logged("event 0x10145 (take-off/go-around (TOGA)) changes nothing: the generic autopilot has no"), 1);
    EXPECT_EQ(Logged("event 0x12345 has no rule in the mapping"), 1);
}

TEST_F(FlightGearSimTest, VariableSetFromOutsideGoesToItsProperty) {
    sim_->Set(kVarSelectedHeading, 200);
    sim_->Set(kVarHdgHold, 1);
    // kVarCmd has no property in the mapping, so it changes only the table.
    sim_->Set(kVarCmd, 1);  // no property: the panel's own
    EXPECT_TRUE(Pump([&] { return server_.Value("/autopilot/settings/heading-bug-deg") == "200"; }));
    EXPECT_TRUE(Pump([&] { return server_.Value("/autopilot/locks/heading") == "dg-heading-hold"; }));
    EXPECT_EQ(table_.Get(kVarCmd), 1);
    // Turning a light off leaves another mode of its property alone.
    server_.Write("/autopilot/locks/heading", "wing-leveler");
    ASSERT_TRUE(Pump([&] { return table_.Get(kVarLvl) == 1; }));
    const size_t sets = Sets();
    // HDG HOLD is already off, since the lock holds wing-leveler, so turning it off writes
    // nothing.
    sim_->Set(kVarHdgHold, 0);
    sim_->Pace(30);
    EXPECT_EQ(server_.Value("/autopilot/locks/heading"), "wing-leveler");
    EXPECT_EQ(Sets(), sets);
}

TEST_F(FlightGearSimTest, WhileDownEventsAreNotSentAndTheLinkComesBackWithFreshValues) {
    // No listener and a dropped connection, so the link stays down until Listen.
    server_.StopListening();
    server_.Disconnect();
    ASSERT_TRUE(Pump([&] { return !sim_->Status().connected; }));
    EXPECT_NE(sim_->Status().message.find("lost the connection"), std::string::npos);
    sim_->Apply(kEventHdgHold);
    sim_->Apply(kEventAltHold);
    // Two events while down produce only one log line.
    EXPECT_EQ(Logged("not connected; the panel's changes are not sent"), 1);
    EXPECT_EQ(table_.Get(kVarHdgHold), 0) << "a change that was not sent shows as made";
    server_.Write("/autopilot/settings/heading-bug-deg", "180");  // changed meanwhile
    server_.Listen();
    ASSERT_TRUE(Pump([&] { return sim_->Status().connected && table_.Get(kVarSelectedHeading) == 180; }));
    // The HDG HOLD event made while down was not sent after the reconnect either.
    EXPECT_EQ(server_.Value("/autopilot/locks/heading"), "");
}

}  // namespace
}  // namespace panel
