// The block map's blocks by name.
#include "host/commands/known_blocks.h"

namespace panel {

const PassDataBlockInfo* FindPassDataBlock(std::string_view name) {
    for (const PassDataBlockInfo& block : kPassDataBlocks)
        if (name == block.name) return &block;
    return nullptr;
}

std::string PassDataBlockNames() {
    std::string names;
    for (size_t i = 0; i < kPassDataBlockCount; ++i) {
        // Every separator is ", " except the one before the last name, which is " or ". With three
        // blocks, i = 1 adds ", " and i = 2 adds " or ". A single block gets no separator.
        if (i > 0) names += i + 1 < kPassDataBlockCount ? ", " : " or ";
        names += kPassDataBlocks[i].name;
    }
    return names;
}

}  // namespace panel
