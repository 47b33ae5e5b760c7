// panel_web: runs the panel host with its gauges and serves the live panel to
// a browser at http://127.0.0.1:8080/ (see serve.cpp for the options).
#include <stdio.h>

#include "web/host_session.h"
#include "web/serve.h"

int main(int argc, char** argv) {
    web::BlockStopSignals();
    web::ServeOptions options;
    std::string message;
    if (!web::ParseServeOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &message)) {
        const bool help = message.rfind("usage:", 0) == 0;
        fputs(message.c_str(), help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const std::string panel = options.panel_file.empty() ? GAUGE_DEFAULT_PANEL : options.panel_file;
    const std::string modules = options.module_dir.empty() ? GAUGE_MODULE_DIR : options.module_dir;
    std::string error;
    std::unique_ptr<web::HostSession> session = web::HostSession::Open(panel, modules, &error);
    if (!session) {
        fprintf(stderr, "panel_web: %s\n", error.c_str());
        return 1;
    }
    return web::ServePanel(options, std::move(session));
}
