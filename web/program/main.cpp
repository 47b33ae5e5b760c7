// panel_web: runs the panel host with its gauges and serves the live panel to
// a browser at http://127.0.0.1:8080/ (see serve.cpp for the options).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "common/printable.h"
#include "host/commands/input_file.h"
#include "host/panel/scenario.h"
#include "host/simulators/flightgear_sim.h"
#include "platform/posix/block_status.h"
#include "platform/posix/sound_output.h"
#include "web/program/program_setup.h"
#include "web/session/host_session.h"

namespace panel::web {

namespace {

// The session looks at the blocks at every cycle, so a party that keeps a
// block's guard must not stall it: this process's own block reads wait for a
// guard this long, then report the block refused and look again at the next
// recheck. The gauges' copies of the block backend keep their longer wait.
constexpr long kSessionGuardWaitMs = 20;

// Runs the starting-state file's scenario commands on the installed panel,
// before anything is served. Returns false with the problems on stderr.
bool RunStartFile(const std::string& path, PanelHost& host) {
    std::string text, error;
    if (!ReadInputFile(path, "the starting state", kMaxScriptBytes, &text, &error)) {
        fprintf(stderr, "panel_web: %s\n", error.c_str());
        return false;
    }
    const std::string shown_path = Printable(path);
    std::vector<std::string> names;
    for (size_t i = 0; i < host.gauge_count(); ++i) names.push_back(host.gauge(i).name);
    std::vector<Command> commands;
    std::vector<std::string> errors;
    if (!ParseScenario(text, names, &commands, &errors)) {
        for (const std::string& line : errors) fprintf(stderr, "panel_web: %s: %s\n", shown_path.c_str(), line.c_str());
        return false;
    }
    FILE* quiet = fopen("/dev/null", "w");  // the runner's JSON lines are of no use here
    if (quiet == nullptr) return false;
    const int status = ScenarioRunner(host, quiet, "", path).Run(commands);
    fclose(quiet);
    if (status != 0) fprintf(stderr, "panel_web: %s: the starting state could not be set\n", shown_path.c_str());
    return status == 0;
}

int Main(int argc, char** argv) {
    BlockStopSignals();
    PosixSetGuardWait(kSessionGuardWaitMs);
    ProgramOptions options;
    std::string message;
    if (!ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &message)) {
        const bool help = message.rfind("usage:", 0) == 0;
        fputs(message.c_str(), help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const std::string panel = options.panel_file.empty() ? GAUGE_DEFAULT_PANEL : options.panel_file;
    const std::string modules = options.module_dir.empty() ? GAUGE_MODULE_DIR : options.module_dir;
    // Without a sound output every switch's first click would bring lines of
    // ALSA and OpenAL Soft errors: the switches play to OpenAL Soft's null
    // output instead, and the page still plays their click.
    if (!SoundOutputAvailable()) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        printf("Sound is off: this machine has no sound output (the page plays the switches' click).\n");
    }
    StartStopWatcher();
    std::string error;
    const bool attached = !options.sim.empty() && options.sim != "builtin";
    // Attached to a simulator, the panel starts from the simulator's values.
    const std::string start = !options.start_file.empty() ? options.start_file
                              : attached                  ? std::string("none")
                                                          : GAUGE_DEFAULT_START;
    std::unique_ptr<HostSession> session = HostSession::Open(panel, modules, &error);
    if (!session) {
        fprintf(stderr, "panel_web: %s\n", error.c_str());
        return 1;
    }
    if (StopRequested()) {
        StopBeforeServing(*session);
        return 0;
    }
    if (attached || !options.mapping_file.empty()) {
        PanelHost& host = session->host();
        std::unique_ptr<Simulator> simulator = OpenSimulator(
            attached ? options.sim : "builtin", options.mapping_file, host.model(),
            [](const std::string& line) { fprintf(stderr, "panel_web: %s\n", Printable(line).c_str()); }, &error);
        if (!simulator) {
            fprintf(stderr, "panel_web: %s\n", error.c_str());
            session->Close();
            return 2;
        }
        host.SetSimulator(std::move(simulator));
        fprintf(stderr, "panel_web: flying %s\n", host.simulator().Status().name.c_str());
        // A start file given as well sets its values in the simulator, once
        // the link is up.
        const bool ready = start == "none" || AwaitSimulator(host.simulator(), kAwaitSimulatorMs, StopRequested);
        if (StopRequested()) {
            StopBeforeServing(*session);
            return 0;
        }
        if (!ready) {
            fprintf(stderr, "panel_web: %s: not applied, FlightGear is not connected\n", Printable(start).c_str());
            session->Close();
            return 2;
        }
    }
    if (StopRequested()) {
        StopBeforeServing(*session);
        return 0;
    }
    if (start != "none" && !RunStartFile(start, session->host())) {
        session->Close();
        return 2;
    }
    return ServePanel(options, std::move(session));
}

}  // namespace
}  // namespace panel::web

int main(int argc, char** argv) { return panel::web::Main(argc, argv); }
