// The pass-data blocks as a party outside the gauges sees them: the host
// knows the three block names and sizes, looks at a block without creating
// it, and writes into one as a display gauge would. Every step goes through
// the platform's shared-memory calls, so the host keeps to the same locking
// protocol as the modules.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

struct KnownBlock {
    const char* name;
    uint32_t size;  // bytes every opener asks for
};

extern const KnownBlock kKnownBlocks[3];  // "NDPassData", "ENGPassData", "PassData"

// The known block of that name, or null.
const KnownBlock* FindKnownBlock(std::string_view name);

// Copies the block's bytes when it exists, without creating it; false when no
// one holds a block of that name.
bool PeekBlock(const char* name, std::vector<uint8_t>* bytes);

// Opens the block (creating it with its size when absent), copies bytes to
// offset, and releases it: a block no gauge holds is gone again afterwards.
// Returns false with what is wrong in *error.
bool WriteBlock(const KnownBlock& block, uint32_t offset, const uint8_t* bytes, size_t count, std::string* error);
