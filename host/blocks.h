// The pass-data blocks as a party outside the gauges sees them: the host
// finds a block of the block map by name, looks at a block without creating
// it, and writes into one as a display gauge would. Every step goes through
// the platform's shared-memory calls, so the host keeps to the same locking
// protocol as the modules.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "frame/block_map.h"

namespace panel {

// The block of the block map with that name, or null.
const PassDataBlockInfo* FindPassDataBlock(std::string_view name);

// The names of the block map's blocks for a message: "A, B or C".
std::string PassDataBlockNames();

// Copies the block's bytes when it exists, without creating it; false when no
// one holds a block of that name.
bool PeekBlock(const char* name, std::vector<uint8_t>* bytes);

// Opens the block (creating it with its size when absent), copies bytes to
// offset, and releases it: a block no gauge holds is gone again afterwards.
// Returns false with what is wrong in *error.
bool WriteBlock(const PassDataBlockInfo& block, uint32_t offset, const uint8_t* bytes, size_t count,
                std::string* error);

}  // namespace panel
