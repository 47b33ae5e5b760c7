// The web server over the scripted fake panel (web/fake_session.h), for
// browser tests of the page's own behaviour: input mapping, wheel steps,
// cursors and tooltips, independent of the gauges.
#include <stdio.h>

#include "web/session/fake_session.h"
#include "web/program/program_setup.h"

int main(int argc, char** argv) {
    panel::web::BlockStopSignals();
    panel::web::StartStopWatcher();
    panel::web::ProgramOptions options;
    std::string message;
    if (!panel::web::ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &message)) {
        fputs(message.c_str(), stderr);
        return 2;
    }
    auto session = std::make_unique<panel::web::FakeSession>();
    session->cycle_ms = 50.0;
    return panel::web::ServePanel(options, std::move(session));
}
