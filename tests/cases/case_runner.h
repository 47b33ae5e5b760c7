// Runs the black-box case files (tests/cases/*.cases) against the real built
// modules. The same files run on Linux (the .so modules) and on Windows (the
// DLLs under Wine), both in the recording test host (gauge_cases.cpp); each
// side supplies a CaseHost and the way to start a second process.
//
// The files are written in the case language of host/commands.h: every
// scenario command, and the cases' own structure and checks. Each case runs
// in a fresh host, with its modules loaded anew (so with their state at
// load), and ends with every gauge still installed killed, so that its blocks
// are gone before the next case. The recording host carries out the scenario
// commands it can: it draws nothing, so hover, failure, lighting, select,
// dump, png and outline are refused when the file is read. What a scenario
// reports and goes on after (installing an installed gauge, killing one that
// is not) fails the case.
//
// The runner opens a block only for the moment it reads or writes it, with
// the size every opener of that block asks for.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"

struct CaseEvent {
    uint32_t id;
    uint32_t value;
};

// One loaded gauge module, bound to its host.
class CaseGauge {
public:
    virtual ~CaseGauge() = default;
    virtual GaugeHeader* header() const = 0;
    virtual void Query() = 0;
    virtual void Install() = 0;
    virtual void Initialize() = 0;
    virtual void Update() = 0;
    virtual void Generate(uint32_t phase) = 0;
    virtual void Draw() = 0;
    virtual void Kill() = 0;
    // The first registered Child, in list order, whose box holds the point
    // takes the click (its handler, or its event sent by the host); returns
    // its record index from 0, or -1.
    virtual int ClickPoint(int x, int y) = 0;
    // Clicks record `index` (from 0, inside the list); false when it takes no click.
    virtual bool ClickArea(size_t index) = 0;
    // The list InstallMouseAreas was given; null before.
    virtual const MouseArea* MouseAreas() const = 0;
    // The background size the gauge passed to InstallMouseAreas; 0 x 0 before.
    virtual PixelSize InstalledBackgroundSize() const = 0;
    // What the last Install left the host unable to do (an image the module
    // lacks); empty when nothing. Every install command checks it.
    virtual std::string InstallProblem() const = 0;
};

class CaseHost {
public:
    virtual ~CaseHost() = default;
    // Loads and binds the module of this gauge; null with *error set on failure.
    virtual std::unique_ptr<CaseGauge> Load(const std::string& gauge_name, std::string* error) = 0;
    virtual std::map<uint32_t, double>& Variables() = 0;
    // The events received since the last call, oldest first: those the
    // gauges sent, and those from outside.
    virtual std::vector<CaseEvent> TakeEvents() = 0;
    // The host receives an event from outside the panel (value 0).
    virtual void ReceiveEvent(uint32_t event_id) = 0;
};

// What each side provides.
struct CaseSide {
    // A new host for each case.
    std::unique_ptr<CaseHost> (*make_host)();
    // Runs this program again with the given arguments and returns its exit
    // code, or -1 when it could not be run.
    int (*run_self)(const std::vector<std::string>& arguments);
};

// The runner's main: `PROGRAM FILE.cases...` runs every case and prints one
// line per case and a closing "N passed, M failed"; the exit code is 0 when
// all passed. `PROGRAM --child-write|--child-expect-slot BLOCK OFFSET HEX`
// is the second process of child-write and child-expect-slot.
int RunCaseProgram(int argc, char** argv, const CaseSide& side);
