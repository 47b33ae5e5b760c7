// A block as a module holds it: a handle and a view of the whole block,
// opened and released through the platform calls.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/platform_types.h"

struct Block {
    PlatformHandle handle = nullptr;
    unsigned char* view = nullptr;
};

// Opens the block, creating it with size when no one holds it; a null view
// (and handle) on failure.
Block OpenBlock(const std::string& name, uint32_t size);
// Opens the block only if someone holds it, as an outside reader does.
Block OpenExistingBlock(const std::string& name);
// Releases the view and the handle held.
void CloseBlock(Block& block);
// Why the last block call of this thread refused a block (PosixBlockRefusal).
std::string BlockRefusal();
