// The panel server's main loop, shared by the real program and test servers:
// command-line options, serving until Ctrl-C (SIGINT) or SIGTERM, and an
// orderly end (gauges killed and blocks released before the program exits).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/routing/request_router.h"
#include "web/session/panel_session.h"

namespace panel::web {

struct ProgramOptions {
    RouterOptions router;
    std::string panel_file;    // "" for the default panel
    std::string module_dir;    // "" for the modules built with this program
    std::string start_file;    // "" for the default starting state, "none" for none
    std::string sim;           // "" or "builtin": the host's model; "flightgear[:HOST:PORT]"
    std::string mapping_file;  // the simulator mapping; "" for the default
};

// Parses --address ADDR, --port PORT, --panel FILE, --modules DIR, --start FILE,
// --sim SIM, --mapping FILE (and -h).
// Returns false with the message (usage or what is wrong) in *message.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions* options, std::string* message);

// Blocks SIGINT, SIGTERM and SIGHUP in this thread and in every thread made
// after it, so that one thread takes them (StartStopWatcher). Call first in
// main: a signal that comes before the watcher starts waits for it.
void BlockStopSignals();

// Starts the one thread that takes the stop signals: ServePanel waits for
// them to stop in order; before it, start-up is asked to stop
// (StopRequested) and, if it does not reach ServePanel within 10 s, the
// program ends without it. Start it once the program may run threads (after
// the sound probe, which forks).
void StartStopWatcher();

// Whether a stop signal came: start-up looks between its steps.
bool StopRequested();

// Ends a start-up that was asked to stop: kills the gauges, releases the
// blocks and says so.
void StopBeforeServing(PanelSession& session);

// Serves the session until a stop signal; prints the address. Returns the
// program's exit code.
int ServePanel(const ProgramOptions& options, std::unique_ptr<PanelSession> session);

}  // namespace panel::web
