// passdata: the pass-data blocks as a display gauge outside the panel sees
// them. Shows every block's slots, or writes one slot's text, taking part in
// the blocks' locking protocol like any other holder.
//
//   passdata [show]                    each block that exists, slot by slot
//                                      (status 1 when one is refused or broken)
//   passdata write BLOCK OFFSET TEXT   TEXT (at most 10 bytes) and zero bytes
//                                      up to 10 bytes at OFFSET of BLOCK; says
//                                      what the slot reads then
//
// A block that no gauge holds is gone again as soon as a write releases it,
// as a named block is on Windows: write while the panel runs.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/slot_display.h"
#include "frame/slot_text.h"
#include "host/panel/blocks.h"
#include "host/commands/commands.h"

using namespace panel;

namespace {

constexpr size_t kSlotBytes = 10;

int Usage() {
    fprintf(stderr,
            "usage: passdata [show]\n"
            "       passdata write BLOCK OFFSET TEXT   (BLOCK: NDPassData, ENGPassData or PassData)\n");
    return 2;
}

// A slot's text as every viewer shows it (frame/slot_display.h).
std::string SlotText(const uint8_t* slot) {
    char text[kShownSlotTextSize];
    ShowSlotText(slot, kSlotBytes, text);
    return text;
}

int Show() {
    int status = 0;
    for (const PassDataBlockInfo& block : kPassDataBlocks) {
        const BlockLook look = PeekBlock(block);
        if (!look.problem.empty()) {
            printf("%s\n", look.problem.c_str());
            status = 1;
        }
        if (!look.present) {
            if (look.problem.empty()) printf("%s: no block\n", block.name);
            continue;
        }
        printf("%s (%zu bytes)\n", block.name, look.bytes.size());
        for (size_t offset = 0; offset + kSlotBytes <= look.bytes.size(); offset += kSlotBytes) {
            const uint8_t* slot = look.bytes.data() + offset;
            const bool empty = std::all_of(slot, slot + kSlotBytes, [](uint8_t b) { return b == 0; });
            printf("  %3zu  %s\n", offset, empty ? "(empty)" : SlotText(slot).c_str());
        }
    }
    return status;
}

int Write(int argc, char** argv) {
    if (argc < 4) return Usage();
    // The words after OFFSET, one space apart, are the text, as the shell
    // gave them.
    std::string text;
    for (int i = 4; i < argc; ++i) text += std::string(i > 4 ? " " : "") + argv[i];
    SlotWrite write;
    std::string error;
    if (!ParseSlotWrite(argv[2], argv[3], text, &write, &error)) {
        fprintf(stderr, "passdata: %s\n", error.c_str());
        return 2;
    }
    uint8_t slot[kSlotSize] = {};
    memcpy(slot, write.text.data(), write.text.size());
    if (!WriteBlock(*write.block, write.offset, slot, kSlotSize, &error)) {
        fprintf(stderr, "passdata: %s\n", error.c_str());
        return 1;
    }
    // What the slot reads now, as a gauge holding the block reads it.
    const BlockLook now = PeekBlock(*write.block);
    if (now.present && write.offset + kSlotBytes <= now.bytes.size())
        printf("%s, slot %u: %s\n", write.block->name, write.offset, SlotText(now.bytes.data() + write.offset).c_str());
    else
        printf(
            "%s, slot %u: %s written, but no gauge holds the block, so it is gone again (write while the panel "
            "runs)\n",
            write.block->name, write.offset, SlotText(slot).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1 || (argc == 2 && strcmp(argv[1], "show") == 0)) return Show();
    if (strcmp(argv[1], "write") == 0) return Write(argc, argv);
    return Usage();
}
