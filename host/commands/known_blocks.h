// The block map's blocks by name, for the command readers (built for Windows
// too) and for whoever else names a block.
#pragma once

#include <string>
#include <string_view>

#include "frame/block_map.h"

namespace panel {

// The block of the block map with that name, or null.
const PassDataBlockInfo* FindPassDataBlock(std::string_view name);

// The names of the block map's blocks for a message: "A, B or C".
std::string PassDataBlockNames();

}  // namespace panel
