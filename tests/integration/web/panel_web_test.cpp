// The panel program as a user starts it: where it says the panel is, with
// --address 0.0.0.0 on a machine with a network interface (a veth pair made
// in the test's private network namespace, holding 192.0.2.7) and without
// one; and, on a machine without a sound output, one line at start that
// sound is off and no word from ALSA or OpenAL Soft as the switches click,
// whose click the page still hears.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/host/panel_process.h"
#include "tests/support/terminal_qr.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// panel_web running with the given arguments and environment additions,
// its output going to files, until Stop (Ctrl-C).
class PanelWeb {
public:
    PanelWeb(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
        arguments.insert(arguments.begin(), PANEL_WEB_PROGRAM);
        program_ = StartProgram(std::move(arguments), environment);
    }
    ~PanelWeb() {
        Stop();
        std::filesystem::remove(program_.output);
        std::filesystem::remove(program_.errors);
    }

    // Waits for the line that says where the panel is served; its port, or 0.
    int WaitServing() {
        const std::regex serving(R"(Serving the panel at http://[^ ]*:(\d+)/)");
        for (const auto give_up = Clock::now() + std::chrono::seconds(30); Clock::now() < give_up;) {
            std::smatch found;
            const std::string out = Output();
            if (std::regex_search(out, found, serving)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the lines after it
                return std::stoi(found[1]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Ctrl-C; the exit status.
    int Stop() {
        if (program_.pid > 0) {
            kill(program_.pid, SIGINT);
            status_ = WaitProgram(&program_);
        }
        return status_;
    }
    std::string Output() const { return ReadAll(program_.output); }
    std::string Errors() const { return ReadAll(program_.errors); }

private:
    StartedProgram program_;
    int status_ = -1;
};

// Runs a command of the shell; true when it succeeded.
bool Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(PanelWebAddresses, ListensOnEveryAddressAndSaysWhereATabletOpensThePanelWithAQrCode) {
    if (!Shell("ip link add panel-test0 type veth peer name panel-test1"))
        GTEST_SKIP() << "no network interface can be made here (needs the private network namespace)";
    ASSERT_TRUE(
        Shell("ip address add 192.0.2.7/24 dev panel-test0 && ip link set panel-test0 up && "
              "ip link set panel-test1 up"));
    PanelWeb panel({"--address", "0.0.0.0", "--port", "0"}, {"ALSOFT_DRIVERS=null"});
    const int port = panel.WaitServing();
    ASSERT_NE(port, 0) << panel.Output() << panel.Errors();
    const std::string url = "http://192.0.2.7:" + std::to_string(port) + "/";
    const std::vector<std::string> lines = Lines(panel.Output());
    ASSERT_GE(lines.size(), 4u) << panel.Output();
    EXPECT_EQ(lines[0], "Serving the panel at " + url + " (Ctrl-C to stop)");
    EXPECT_EQ(lines[1], "  and on this machine at http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(lines[2], "Open " + url + " on a tablet with its camera:");
    const std::vector<std::string> code(lines.begin() + 3, lines.end());
    EXPECT_GE(code.size(), 12u) << "a QR code";
    ASSERT_TRUE(panel::testing_support::HaveQrDecoder()) << "zbarimg: scripts/setup.sh installs zbar-tools";
    EXPECT_EQ(panel::testing_support::DecodeTerminalQr(code), url) << "read as a tablet's camera reads it";

    httplib::Client tablet("192.0.2.7", port);  // the address printed answers
    auto page = tablet.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(panel.Stop(), 0);
    Shell("ip link delete panel-test0");
}

TEST(PanelWebAddresses, SaysSoWhenNoOtherMachineCanReachIt) {
    PanelWeb panel({"--address", "0.0.0.0", "--port", "0"}, {"ALSOFT_DRIVERS=null"});
    const int port = panel.WaitServing();
    ASSERT_NE(port, 0) << panel.Output() << panel.Errors();
    const bool lonely = Lines(panel.Output()).size() == 2;  // this machine has no other interface up
    if (!lonely) GTEST_SKIP() << "this machine has a network interface";
    EXPECT_EQ(panel.Output(), "Serving the panel at http://127.0.0.1:" + std::to_string(port) +
                                  "/ (Ctrl-C to stop)\n"
                                  "This machine has no network address that another machine could reach it at.\n");
}

TEST(PanelWebSound, WithoutASoundOutputSaysSoOnceAndTheClicksPlayOnlyInThePage) {
    // OpenAL Soft's wave output with no file to write to: no output opens.
    const std::string settings =
        (std::filesystem::temp_directory_path() / ("no-sound-" + std::to_string(getpid()) + ".conf")).string();
    std::ofstream(settings) << "[general]\ndrivers=wave\n";
    PanelWeb panel({"--port", "0", "--start", "none"}, {"ALSOFT_CONF=" + settings, "ALSOFT_DRIVERS=wave"});
    const int port = panel.WaitServing();
    ASSERT_NE(port, 0) << panel.Output() << panel.Errors();
    httplib::Client client("127.0.0.1", port);
    for (const char* gauge : {"TLX-M410-NDSW-2K-v1s", "TLX-M410-ENSW-2K-v1s", "TLX-M410-FDSW-2K-v1s"}) {
        for (const char* point : {R"("x": 51, "y": 22)", R"("x": 23, "y": 35)"}) {
            auto clicked = client.Post("/api/click", std::string(R"({"gauge": ")") + gauge + "\", " + point + "}",
                                       "application/json");
            ASSERT_TRUE(clicked);
            EXPECT_EQ(clicked->status, 200) << clicked->body;
        }
    }
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(nlohmann::json::parse(state->body)["sounds"].size(), 6u) << "every click heard, for the page";
    EXPECT_EQ(panel.Stop(), 0);
    std::filesystem::remove(settings);

    const std::string output = panel.Output();
    const std::string notice = "Sound is off: this machine has no sound output (the page plays the switches' click).\n";
    EXPECT_EQ(output.find(notice), 0u) << output;
    EXPECT_EQ(output.find(notice, 1), std::string::npos) << "said once";
    EXPECT_EQ(panel.Errors(), "") << "nothing from ALSA or OpenAL Soft";
}

}  // namespace

namespace {

// Ctrl-C ends the program wherever start-up is: here, waiting for a
// FlightGear that is not there (a start file makes it wait for the link
// before serving). It stops waiting, kills the gauges and releases the
// blocks, instead of going on until the wait is over.
TEST(PanelWebStart, StopSignalEndsItBeforeItServes) {
    const std::string start =
        (std::filesystem::temp_directory_path() / ("panel-web-start-" + std::to_string(getpid()))).string();
    std::ofstream(start) << "frame\n";
    PanelWeb web({"--port", "0", "--sim", "flightgear:127.0.0.1:1", "--start", start}, {});
    bool waiting = false;  // it says what it flies before it waits for the link
    for (const auto give_up = Clock::now() + std::chrono::seconds(30); !waiting && Clock::now() < give_up;) {
        waiting = web.Errors().find("panel_web: flying") != std::string::npos;
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(waiting) << web.Errors();
    EXPECT_EQ(web.Stop(), 0) << web.Errors();
    const std::string errors = web.Errors();
    EXPECT_NE(errors.find("panel_web: stopped while starting"), std::string::npos) << errors;
    // Had the signal waited for start-up, the wait for the link would have run out first.
    EXPECT_EQ(errors.find("not applied, FlightGear is not connected"), std::string::npos) << errors;
    EXPECT_EQ(web.Output().find("Serving the panel"), std::string::npos);
    EXPECT_NE(web.Output().find("Stopped: gauges killed, blocks released."), std::string::npos) << web.Output();
    std::filesystem::remove(start);
}

}  // namespace
