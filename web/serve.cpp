// Option parsing, signal waiting and the order of shutdown.
#include "web/serve.h"

#include <signal.h>
#include <stdio.h>

#include "host/printable.h"
#include "web/session_runner.h"

namespace panel::web {
namespace {

// Printed alone for -h and --help, and after the message for each unknown option or option without
// a value.
const char kUsage[] =
    "usage: panel_web [--address ADDR] [--port PORT] [--panel FILE] [--modules DIR] [--start FILE]\n"
    "Runs the panel host with its gauges and serves the live panel to a browser.\n"
    "  --address ADDR  address to listen on (default 127.0.0.1, this machine only;\n"
    "                  give 0.0.0.0 to let other machines, a tablet say, reach it)\n"
    "  --port PORT     port to listen on (default 8080; 0 picks a free one)\n"
    "  --panel FILE    panel file naming the gauges and where they stand (default: the default panel)\n"
    "  --modules DIR   folder of the gauge modules (default: the ones built with this program)\n"
    "  --start FILE    scenario commands run once before serving, e.g. var lines giving the\n"
    "                  selected values (default: the default starting state; none: all 0)\n";

// The same set is both blocked and waited for, so sigwait takes exactly the signals that
// BlockStopSignals holds back.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

// A later occurrence of an option overwrites an earlier one; fields never named keep whatever
// options held. On false, options may already be partly filled.
bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions* options, std::string* message) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            *message = kUsage;
            return false;
        }
        // Anything else, including a stray value with no option before it, is unknown.
        const bool takes_value =
            arg == "--address" || arg == "--port" || arg == "--panel" || arg == "--modules" || arg == "--start";
        if (!takes_value) {
            *message = "unknown option \"" + Printable(arg) + "\"\n" + kUsage;
            return false;
        }
        if (i + 1 >= args.size()) {
            *message = arg + " needs a value\n" + kUsage;
            return false;
        }
        // The pre-increment consumes the value, so the loop's own increment moves past it.
        const std::string& value = args[++i];
        if (arg == "--address") {
            if (value.empty()) {
                *message = "--address needs an address\n";
                return false;
            }
            options->server.address = value;
        } else if (arg == "--port") {
            int port = 0;
            // At most five digits keeps port below 100000, so the int cannot overflow; "70000"
            // passes the digit test and is then caught by the range check.
            bool ok = !value.empty() && value.size() <= 5;
            for (size_t digit = 0; ok && digit < value.size(); ++digit) {
                ok = value[digit] >= '0' && value[digit] <= '9';
                port = port * 10 + (value[digit] - '0');
            }
            if (!ok || port > 65535) {
                *message = "--port must be a number from 0 to 65535\n";
                return false;
            }
            options->server.port = port;
        } else if (arg == "--panel") {
            options->panel_file = value;
        } else if (arg == "--start") {
            options->start_file = value;
        } else {
            options->module_dir = value;
        }
    }
    return true;
}

// The mask is per thread and is inherited by threads created after this call, so it must come
// before any thread starts. Ignoring SIGPIPE makes a write to a closed socket fail with an error
// instead of ending the process.
void BlockStopSignals() {
    sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a page that goes away mid-answer is no reason to die
}

int ServePanel(const ServeOptions& options, std::unique_ptr<PanelSession> session) {
    SessionRunner runner(std::move(session));
    WebServer server(runner, options.server);
    std::string error;
    // Binding happens before the runner is started, so a taken port ends the program early; the
    // runner is still stopped on that path.
    if (!server.Bind(&error)) {
        fprintf(stderr, "panel_web: %s\n", error.c_str());
        runner.Stop();
        return 1;
    }
    runner.Start();
    server.Start();
    if (!IsLoopbackAddress(options.server.address))
        fprintf(stderr, "panel_web: listening on %s: other machines can reach the panel\n",
                Printable(options.server.address).c_str());
    printf("Serving the panel at %s (Ctrl-C to stop)\n", server.Url().c_str());
    fflush(stdout);

    sigset_t signals = StopSignals();
    int received = 0;
    // Blocks until one of the three signals is pending; received gets which one, but it is not
    // used further.
    sigwait(&signals, &received);

    // The gauges are killed and the blocks released first; then the page
    // connections end.
    runner.Stop();
    server.Stop();
    printf("Stopped: gauges killed, blocks released.\n");
    fflush(stdout);
    return 0;
}

}  // namespace panel::web
