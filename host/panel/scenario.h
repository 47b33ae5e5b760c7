// Scenario scripts: a headless run of the panel, one command a line (the
// language of host/commands/commands.h), checked completely before anything runs, then
// run deterministically (no wall-clock time) with JSON lines on the output.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "host/commands/commands.h"
#include "host/panel/panel_host.h"

namespace panel {

// Runs checked commands on a panel whose gauges are installed. JSON lines go
// to out, problems to stderr as "SOURCE: line N: what" (without "SOURCE: "
// when source is empty). png paths that are relative are taken from png_dir
// when it is not empty. Returns 0, or 1 when a command could not be carried
// out (the run stops there).
class ScenarioRunner {
public:
    ScenarioRunner(PanelHost& host, FILE* out, std::string png_dir, std::string source = "");
    int Run(const std::vector<Command>& commands);

    // The lines a dump and an event print (without the newline). A dump
    // leaves out the blocks that are refused or broken, and says why in
    // *problems.
    std::string StateLine(std::vector<std::string>* problems) const;
    static std::string EventLine(const HostedGauge* from, uint32_t event_id, uint32_t value);

private:
    bool Execute(const Command& command);
    void Problem(const Command& command, const std::string& what);
    bool WritePicture(const Command& command);

    PanelHost& host_;
    FILE* out_;
    std::string png_dir_;
    std::string source_;    // the script's name in problems
    int64_t now_ms_ = 0;    // the runner's own clock: only holds move it
    bool outline_ = false;  // png outlines the mouse areas and readout boxes
};

}  // namespace panel
