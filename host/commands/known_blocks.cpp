// The block map's lookups, apart from the shared-memory access in blocks.cpp,
// so that the command readers (built for Windows too) can name blocks.
#include "host/panel/blocks.h"

namespace panel {

const PassDataBlockInfo* FindPassDataBlock(std::string_view name) {
    for (const PassDataBlockInfo& block : kPassDataBlocks)
        if (name == block.name) return &block;
    return nullptr;
}

std::string PassDataBlockNames() {
    std::string names;
    for (size_t i = 0; i < kPassDataBlockCount; ++i) {
        if (i > 0) names += i + 1 < kPassDataBlockCount ? ", " : " or ";
        names += kPassDataBlocks[i].name;
    }
    return names;
}

}  // namespace panel
