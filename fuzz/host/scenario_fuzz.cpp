// Fuzzes the scenario reader, which reads user scripts and the live panel's
// --start files, and the case reader built on the same tokenizer: any bytes
// give commands within their limits, or a "line N: ..." reason per bad line.
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "frame/slot_text.h"
#include "host/commands/commands.h"
#include "host/commands/panel_file.h"

using namespace panel;

namespace {

void Check(bool holds) {
    // Trapping lets the fuzzer keep the input that broke a rule.
    if (!holds) __builtin_trap();
}

// What every command read from a text of `lines` lines against `gauges` keeps to.
void CheckCommand(const Command& command, int previous_line, int lines, size_t gauges) {
    // Commands run in line order, at most one per line and none past the last line. previous_line
    // is 0 or the case header's line.
    Check(command.line > previous_line && command.line <= lines);
    switch (command.kind) {
        case CommandKind::kClick:
        case CommandKind::kHover:
        case CommandKind::kClickMiss:
            // Pointer commands name a gauge from the list and a point inside the panel limit.
            Check(command.gauge < gauges && command.x >= 0 && command.y >= 0 && command.x < kMaxPanelSide &&
                  command.y < kMaxPanelSide);
            break;
        case CommandKind::kInstall:
        case CommandKind::kKill:
        case CommandKind::kLoad:
        case CommandKind::kUpdate:
        case CommandKind::kGenerate:
        case CommandKind::kDraw:
        case CommandKind::kClickArea:
        case CommandKind::kExpectImage:
        case CommandKind::kExpectText:
        case CommandKind::kExpectBackground: Check(command.gauge < gauges); break;
        case CommandKind::kHold:
            Check(command.gauge < gauges && command.x >= 0 && command.y >= 0 && command.x < kMaxPanelSide &&
                  command.y < kMaxPanelSide && command.count >= 0 && command.count <= 100000);
            break;
        case CommandKind::kFrame: Check(command.count >= 0 && command.count <= 1000000); break;
        // Id 0 is refused, and a NaN or infinite value must never be read.
        case CommandKind::kVar: Check(command.id != 0 && std::isfinite(command.value)); break;
        case CommandKind::kLighting: Check(command.value >= 0.0 && command.value <= 1.0); break;
        case CommandKind::kSelect: Check(command.selection != 0); break;
        case CommandKind::kWrite:
        case CommandKind::kExpectSlot:
        case CommandKind::kChildWrite:
        case CommandKind::kChildExpectSlot:
            // The whole slot must lie inside its block: with a 30-byte block, the last allowed
            // offset is 20.
            Check(command.block != nullptr && command.offset + kSlotSize <= command.block->size &&
                  command.text.size() <= kSlotSize);
            break;
        case CommandKind::kExpectZero:
            // The range from offset to end lies inside the block and may be empty when offset
            // equals end.
            Check(command.block != nullptr && command.offset <= command.end && command.end <= command.block->size);
            break;
        case CommandKind::kPng: Check(!command.text.empty() && command.text.find('\0') == std::string::npos); break;
        default: break;
    }
}

void CheckErrors(const std::vector<std::string>& errors) {
    for (const std::string& error : errors)
        Check(error.rfind("line ", 0) == 0 && error.find(": ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> kPanel = {"TLX-M410-MCP-v3s", "TLX-M410-NDSW-2K-v1s", "TLX-M410-ENSW-2K-v1s",
                                                    "TLX-M410-FDSW-2K-v1s"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    // The last number given is the line count, or 0 for an empty text.
    ForEachLine(text, [&](int number, std::string_view) { lines = number; });

    std::vector<Command> commands;
    std::vector<std::string> errors;
    // The reader succeeds exactly when it collected no errors.
    Check(ParseScenario(text, kPanel, &commands, &errors) == errors.empty());
    CheckErrors(errors);
    int previous = 0;
    for (const Command& command : commands) {
        // This relies on the enum order: every kind after kOutline is a case-file command.
        Check(command.kind <= CommandKind::kOutline);  // no case file command in a scenario
        CheckCommand(command, previous, lines, kPanel.size());
        previous = command.line;
    }

    std::vector<CaseScript> cases;
    errors.clear();
    Check(ParseCases(text, &cases, &errors) == errors.empty());
    CheckErrors(errors);
    previous = 0;
    for (const CaseScript& script : cases) {
        // Each case starts after the previous case's last command.
        Check(script.line > previous);
        int line = script.line;
        for (const Command& command : script.commands) {
            // Gauge indices are checked against the case's own gauge list.
            CheckCommand(command, line, lines, script.gauges.size());
            line = command.line;
        }
        previous = line;
    }
    return 0;
}
