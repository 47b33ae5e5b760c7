// Scenario scripts: a headless run of the panel, one command a line, checked
// completely before anything runs, then run deterministically (no wall-clock
// time) with JSON lines on the output.
//
//   var ID VALUE            sets a host variable
//   event ID                the host receives event ID (hex, "0x...") from outside
//   click GAUGE X Y         left button pressed and released at X Y
//   hold GAUGE X Y N        pressed, held for N repeat periods, released
//   hover GAUGE X Y         prints what the pointer finds there (cursor, help)
//   frame [N]               N host cycles (default 1)
//   install GAUGE / kill GAUGE
//   failure electrical on|off
//   lighting LEVEL          0 to 1
//   select ID on|off        a host selection (14: the CRS digits)
//   write BLOCK OFFSET TEXT another party writes TEXT (the rest of the line
//                           after one space, literally) and zero bytes up to
//                           10 bytes at OFFSET of the block
//   dump                    prints the state
//   png FILE                writes the panel as drawn
//
// '#' starts a comment, except inside the text of a write. GAUGE is a gauge's
// name on the panel or one of MCP, NDSW, ENSW, FDSW; X Y are pixels of the
// gauge's background.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/blocks.h"
#include "host/panel_host.h"

enum class CommandKind { kVar, kEvent, kClick, kHold, kHover, kFrame, kInstall, kKill, kFailure, kLighting, kSelect, kWrite, kDump, kPng };

struct ScenarioCommand {
    int line = 0;
    CommandKind kind = CommandKind::kDump;
    size_t gauge = 0;         // click, hold, hover, install, kill
    int32_t x = 0;
    int32_t y = 0;
    int64_t count = 0;        // hold: repeat periods; frame: cycles
    uint32_t id = 0;          // var, event
    int32_t selection = 0;    // select
    double value = 0.0;       // var, lighting
    bool on = false;          // failure, select
    const PassDataBlockInfo* block = nullptr;
    uint32_t offset = 0;
    std::string text;         // write: the text; png: the file
};

// The panel's name for an alias (MCP, NDSW, ENSW, FDSW), or the name itself.
std::string_view GaugeNameForAlias(std::string_view name);

// Checks every line of a script against the panel's gauge names. Returns
// false with one "line N: what is wrong" per bad line in *errors.
bool ParseScenario(std::string_view script, const std::vector<std::string>& gauge_names,
                   std::vector<ScenarioCommand>* commands, std::vector<std::string>* errors);

// Runs checked commands on a panel whose gauges are installed. JSON lines go
// to out, problems to the host's log. png paths that are relative are taken
// from png_dir when it is not empty. Returns 0, or 1 when a command could not
// be carried out (the run stops there).
class ScenarioRunner {
public:
    ScenarioRunner(PanelHost& host, FILE* out, std::string png_dir);
    int Run(const std::vector<ScenarioCommand>& commands);

    // The lines a dump and an event print (without the newline).
    std::string StateLine() const;
    static std::string EventLine(const PanelGauge* from, uint32_t event_id, uint32_t value);

private:
    bool Execute(const ScenarioCommand& command);
    void Problem(const ScenarioCommand& command, const std::string& what);

    PanelHost& host_;
    FILE* out_;
    std::string png_dir_;
    int64_t now_ms_ = 0;  // the runner's own clock: only holds move it
};
