// The command language of scenario scripts and of the black-box case files
// (tests/cases/*.cases), read through host/command_line.h. The case language
// holds every scenario command, with the same arguments and meaning, and adds
// the structure of a case and its checks.
//
// Scenario commands:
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
//   write BLOCK OFFSET TEXT another party writes TEXT and zero bytes up to 10
//                           bytes at OFFSET of the block
//   dump                    prints the state
//   png FILE                writes the panel as drawn
//   outline on|off          while on, png outlines mouse areas and readout boxes
//
// Case files add:
//   case NAME ... end       a case: a fresh host, its gauges loaded anew
//   load GAUGE              loads the gauge's module
//   update GAUGE | draw GAUGE | generate GAUGE PHASE    one gauge routine
//   click-miss GAUGE X Y    a click at X Y that no area may take
//   click-area GAUGE RECORD a click on mouse record RECORD (1 = first)
//   expect-events [ID ...]  the events the host received since the last
//                           expect-events, in order, each with value 0
//   expect-image GAUGE ELEMENT INDEX   image index last returned by child ELEMENT (0 = first child)
//   expect-text GAUGE ELEMENT TEXT     text last written by child ELEMENT
//   expect-background GAUGE W H        the size Install passed to InstallMouseAreas
//   expect-slot BLOCK OFFSET TEXT      the slot holds TEXT then zero bytes
//   expect-zero BLOCK FROM TO          bytes FROM to TO - 1 of the block are zero
//   child-write BLOCK OFFSET TEXT      as write, by a second process
//   child-expect-slot BLOCK OFFSET TEXT  as expect-slot, seen by a second process
//
// GAUGE is a gauge's name or one of MCP, NDSW, ENSW, FDSW; in a scenario it
// must be on the panel, in a case loaded by the case. X Y are pixels of the
// gauge's background. TEXT is a quoted text, or else the rest of the line
// after one blank, taken literally ('#' included); FILE is a quoted text or
// the rest of the line up to a comment.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands/command_line.h"
#include "host/commands/gauge_names.h"  // GAUGE: a gauge's name or alias
#include "host/commands/known_blocks.h"

namespace panel {

enum class CommandKind {
    // Scenario commands, in case files as well.
    kVar,
    kEvent,
    kClick,
    kHold,
    kHover,
    kFrame,
    kInstall,
    kKill,
    kFailure,
    kLighting,
    kSelect,
    kWrite,
    kDump,
    kPng,
    kOutline,
    // Case files only.
    kCase,
    kEnd,
    kLoad,
    kUpdate,
    kGenerate,
    kDraw,
    kClickMiss,
    kClickArea,
    kExpectEvents,
    kExpectImage,
    kExpectText,
    kExpectBackground,
    kExpectSlot,
    kExpectZero,
    kChildWrite,
    kChildExpectSlot,
};

struct Command {
    int line = 0;
    CommandKind kind = CommandKind::kDump;
    const char* verb = "";  // as the verb table spells it
    size_t gauge = 0;       // index into the gauges the commands were read against
    int32_t x = 0;          // a point; expect-background: the width and height
    int32_t y = 0;
    int64_t count = 0;          // hold: repeat periods; frame: cycles; click-area: the record
                                // (from 1); generate: the phase; expect-image: the index
    uint32_t id = 0;            // var: the variable; event: the event
    std::vector<uint32_t> ids;  // expect-events
    int32_t selection = 0;      // select
    double value = 0.0;         // var, lighting
    bool on = false;            // failure, select, outline
    uint32_t element = 0;       // expect-image, expect-text: the child (0 = first)
    const PassDataBlockInfo* block = nullptr;
    uint32_t offset = 0;  // write and the slot checks: the slot; expect-zero: the first byte
    uint32_t end = 0;     // expect-zero: the byte after the last
    std::string text;     // write and the slot checks, expect-text: the text; png: the
                          // file; case: the name; load: the gauge's name
};

// One case of a case file.
struct CaseScript {
    std::string name;
    int line = 0;
    std::vector<std::string> gauges;  // the gauges its load lines name, in order
    std::vector<Command> commands;    // from load to the last before end
};

// The rule of a slot write (and of every slot check): a known block, an
// offset whose 10 bytes fit in it, a text of at most 10 bytes that the slot
// holds followed by zero bytes. False with what is wrong in *error.
struct SlotWrite {
    const PassDataBlockInfo* block = nullptr;
    uint32_t offset = 0;
    std::string text;
};
bool ParseSlotWrite(std::string_view block, std::string_view offset, std::string_view text, SlotWrite* write,
                    std::string* error);

// Reads a script against the panel's gauge names: every line is checked,
// and each bad one gives "line N: what is wrong" in *errors.
bool ParseScenario(std::string_view script, const std::vector<std::string>& gauge_names, std::vector<Command>* commands,
                   std::vector<std::string>* errors);

// Reads a case file, each bad line giving "line N: what is wrong" in *errors.
bool ParseCases(std::string_view text, std::vector<CaseScript>* cases, std::vector<std::string>* errors);

// What a verb's parse function builds.
struct CommandReading {
    bool case_file = false;           // the case language, with its gauges loaded by load lines
    std::vector<std::string> gauges;  // the names GAUGE resolves against
    bool in_case = false;
    Command command;
    std::string error;
};

// The verb tables: the scenario's, and what a case file adds to it.
std::span<const Verb<CommandReading>> ScenarioVerbs();
std::span<const Verb<CommandReading>> CaseVerbs();

}  // namespace panel
