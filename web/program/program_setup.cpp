// Option parsing, signal waiting and the order of shutdown.
#include "web/program/program_setup.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/printable.h"
#include "web/program/reach.h"
#include "web/session/session_runner.h"

namespace panel::web {
namespace {

const char kUsage[] =
    "usage: panel_web [--address ADDR] [--port PORT] [--panel FILE] [--modules DIR] [--start FILE]\n"
    "                 [--sim builtin | flightgear[:HOST:PORT]] [--mapping FILE]\n"
    "Runs the panel host with its gauges and serves the live panel to a browser.\n"
    "  --address ADDR  address to listen on (default 127.0.0.1, this machine only;\n"
    "                  give 0.0.0.0 to let other machines, a tablet say, reach it: the\n"
    "                  machine's addresses are listed, the first also as a QR code)\n"
    "  --port PORT     port to listen on (default 8080; 0 picks a free one)\n"
    "  --panel FILE    panel file naming the gauges and where they stand (default: the default panel)\n"
    "  --modules DIR   folder of the gauge modules (default: the ones built with this program)\n"
    "  --start FILE    scenario commands run once before serving, e.g. var lines giving the\n"
    "                  selected values (default: the default starting state, or none when\n"
    "                  attached to a simulator; none: all 0)\n"
    "  --sim SIM       what the panel flies: builtin, the host's own autopilot model (default),\n"
    "                  or flightgear[:HOST:PORT], a running FlightGear's property server\n"
    "                  (fgfs --telnet=PORT; default 127.0.0.1:5401)\n"
    "  --mapping FILE  the simulator's variables and events (default: flightgear/default.mapping)\n";

// Where to open the panel. A server on every address (0.0.0.0, ::) is
// reached at this machine's own addresses, which it lists, the first also as
// a QR code for a tablet's camera, and on this machine at 127.0.0.1; any
// other server at its one address.
void PrintWhereToOpen(const std::string& listen, int port, const std::string& url, bool terminal) {
    if (listen != "0.0.0.0" && listen != "::") {
        printf("Serving the panel at %s (Ctrl-C to stop)\n", url.c_str());
        return;
    }
    const std::string here = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::vector<std::string> urls = ReachableUrls(MachineAddresses(), listen, port);
    if (urls.empty()) {
        printf("Serving the panel at %s (Ctrl-C to stop)\n", here.c_str());
        printf("This machine has no network address that another machine could reach it at.\n");
        return;
    }
    printf("Serving the panel at %s (Ctrl-C to stop)\n", urls[0].c_str());
    for (size_t i = 1; i < urls.size(); ++i) printf("  also at %s\n", urls[i].c_str());
    printf("  and on this machine at %s\n", here.c_str());
    const std::vector<std::string> code = QrCodeLines(urls[0]);
    if (code.empty()) return;
    // Dark modules on light ones, whatever the terminal's own colours.
    const char* const before = terminal ? "\033[30;47m" : "";
    const char* const after = terminal ? "\033[0m" : "";
    printf("Open %s on a tablet with its camera:\n", urls[0].c_str());
    for (const std::string& line : code) printf("%s%s%s\n", before, line.c_str(), after);
}

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// One thread takes the stop signals for the whole program. Once the panel
// is served, a signal is handed to ServePanel, which kills the gauges and
// releases the blocks first. Before that, start-up may be anywhere: it is
// asked to stop (it looks at StopRequested between its steps and while it
// waits for FlightGear, and ServePanel stops at once), and if it is stuck
// where it cannot look (a module's own code running as it loads), the
// program ends without it after kStopWhileStartingMs.
constexpr int kStopWhileStartingMs = 10000;

struct StopState {
    std::mutex mutex;
    std::condition_variable changed;
    bool serving = false;  // ServePanel (or a stop before it) has taken over
    int signal = 0;        // the stop signal received, 0 before
};

// Never destroyed: the watcher may still wait on it while the program exits.
StopState& Stop() {
    static StopState* const state = new StopState;
    return *state;
}

void WatchStopSignals() {
    const sigset_t signals = StopSignals();
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    StopState& state = Stop();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.signal = received;
    state.changed.notify_all();
    if (state.changed.wait_for(lock, std::chrono::milliseconds(kStopWhileStartingMs), [&] { return state.serving; }))
        return;
    static const char kMessage[] = "panel_web: stopped while starting, without waiting for it to end\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    }
    _exit(128 + received);
}

}  // namespace

bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions* options, std::string* message) {
    options->router.machine_names = MachineNames;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            *message = kUsage;
            return false;
        }
        const bool takes_value = arg == "--address" || arg == "--port" || arg == "--panel" || arg == "--modules" ||
                                 arg == "--start" || arg == "--sim" || arg == "--mapping";
        if (!takes_value) {
            *message = "unknown option \"" + Printable(arg) + "\"\n" + kUsage;
            return false;
        }
        if (i + 1 >= args.size()) {
            *message = arg + " needs a value\n" + kUsage;
            return false;
        }
        const std::string& value = args[++i];
        if (arg == "--address") {
            if (value.empty()) {
                *message = "--address needs an address\n";
                return false;
            }
            options->router.address = value;
        } else if (arg == "--port") {
            int port = 0;
            bool ok = !value.empty() && value.size() <= 5;
            for (size_t digit = 0; ok && digit < value.size(); ++digit) {
                ok = value[digit] >= '0' && value[digit] <= '9';
                port = port * 10 + (value[digit] - '0');
            }
            if (!ok || port > 65535) {
                *message = "--port must be a number from 0 to 65535\n";
                return false;
            }
            options->router.port = port;
        } else if (arg == "--panel") {
            options->panel_file = value;
        } else if (arg == "--start") {
            options->start_file = value;
        } else if (arg == "--sim") {
            options->sim = value;
        } else if (arg == "--mapping") {
            options->mapping_file = value;
        } else {
            options->module_dir = value;
        }
    }
    return true;
}

bool StopRequested() {
    StopState& stop = Stop();
    std::lock_guard<std::mutex> lock(stop.mutex);
    return stop.signal != 0;
}

void StopBeforeServing(PanelSession& session) {
    StopState& stop = Stop();
    {
        std::lock_guard<std::mutex> lock(stop.mutex);
        stop.serving = true;
        stop.changed.notify_all();
    }
    session.Close();
    fprintf(stderr, "panel_web: stopped while starting\n");
    printf("Stopped: gauges killed, blocks released.\n");
    fflush(stdout);
}

void BlockStopSignals() {
    sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a page that goes away mid-answer is no reason to die
}

void StartStopWatcher() { std::thread(WatchStopSignals).detach(); }

int ServePanel(const ProgramOptions& options, std::unique_ptr<PanelSession> session) {
    StopState& stop = Stop();
    bool stop_at_once = false;
    {
        std::lock_guard<std::mutex> lock(stop.mutex);
        stop.serving = true;
        stop_at_once = stop.signal != 0;
        stop.changed.notify_all();
    }
    if (stop_at_once) {
        StopBeforeServing(*session);
        return 0;
    }
    SessionRunner runner(std::move(session));
    RequestRouter server(runner, options.router);
    std::string error;
    if (!server.Bind(&error)) {
        fprintf(stderr, "panel_web: %s\n", error.c_str());
        runner.Stop();
        return 1;
    }
    runner.Start();
    server.Start();
    if (!IsLoopbackAddress(options.router.address))
        fprintf(stderr, "panel_web: listening on %s: other machines can reach the panel\n",
                Printable(options.router.address).c_str());
    PrintWhereToOpen(options.router.address, server.port(), server.Url(), isatty(STDOUT_FILENO) == 1);
    fflush(stdout);

    {
        std::unique_lock<std::mutex> lock(stop.mutex);
        stop.changed.wait(lock, [&] { return stop.signal != 0; });
    }

    // The gauges are killed and the blocks released first; then the page
    // connections end.
    runner.Stop();
    server.Stop();
    printf("Stopped: gauges killed, blocks released.\n");
    fflush(stdout);
    return 0;
}

}  // namespace panel::web
