// The names and sizes of the pass-data blocks, apart from the POSIX access
// in blocks.cpp, so that the command readers (built for Windows too) know them.
#include "host/blocks.h"

const KnownBlock kKnownBlocks[3] = {{"NDPassData", 60}, {"ENGPassData", 20}, {"PassData", 20}};

const KnownBlock* FindKnownBlock(std::string_view name) {
    for (const KnownBlock& block : kKnownBlocks)
        if (name == block.name) return &block;
    return nullptr;
}
