// passdata: the pass-data blocks as a display gauge outside the panel sees
// them. Shows every block's slots, or writes one slot's text, taking part in
// the blocks' locking protocol like any other holder.
//
//   passdata [show]                    each block that exists, slot by slot
//   passdata write BLOCK OFFSET TEXT   TEXT (at most 10 bytes) and zero bytes
//                                      up to 10 bytes at OFFSET of BLOCK
//
// A block that no gauge holds is gone again as soon as a write releases it,
// as a named block is on Windows: write while the panel runs.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/slot_display.h"
#include "host/blocks.h"
#include "host/scenario.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: passdata [show]\n"
            "       passdata write BLOCK OFFSET TEXT   (BLOCK: %s)\n",
            PassDataBlockNames().c_str());
    return 2;
}

int Show() {
    for (const PassDataBlockInfo& block : kPassDataBlocks) {
        std::vector<uint8_t> bytes;
        if (!PeekBlock(block.name, &bytes)) {
            printf("%s: no block\n", block.name);
            continue;
        }
        printf("%s (%zu bytes)\n", block.name, bytes.size());
        for (size_t offset = 0; offset + kSlotSize <= bytes.size(); offset += kSlotSize) {
            const uint8_t* slot = bytes.data() + offset;
            const bool empty = std::all_of(slot, slot + kSlotSize, [](uint8_t b) { return b == 0; });
            char text[kShownSlotTextSize];
            ShowSlotText(slot, kSlotSize, text);
            printf("  %3zu  %s\n", offset, empty ? "(empty)" : text);
        }
    }
    return 0;
}

int Write(int argc, char** argv) {
    if (argc < 4) return Usage();
    // The same rules as a scenario's write line: a known block, an offset
    // whose 10 bytes fit it, a text of at most 10 bytes taken literally.
    std::string line = std::string("write ") + argv[2] + " " + argv[3] + " ";
    for (int i = 4; i < argc; ++i) line += std::string(i > 4 ? " " : "") + argv[i];
    std::vector<ScenarioCommand> commands;
    std::vector<std::string> errors;
    if (line.find('\n') != std::string::npos || !ParseScenario(line, {}, &commands, &errors) || commands.size() != 1) {
        for (const std::string& error : errors) fprintf(stderr, "passdata: %s\n", error.c_str() + strlen("line 1: "));
        return 2;
    }
    const ScenarioCommand& write = commands[0];
    uint8_t slot[kSlotSize] = {};
    memcpy(slot, write.text.data(), write.text.size());
    std::string error;
    if (!WriteBlock(*write.block, write.offset, slot, kSlotSize, &error)) {
        fprintf(stderr, "passdata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1 || (argc == 2 && strcmp(argv[1], "show") == 0)) return Show();
    if (strcmp(argv[1], "write") == 0) return Write(argc, argv);
    return Usage();
}
