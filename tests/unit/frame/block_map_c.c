/* The block map read from C: any party can include it. */
#include "frame/block_map.h"

const char* BlockNameFromC(uint32_t block) { return kPassDataBlocks[block].name; }

uint32_t BlockSizeFromC(uint32_t block) { return kPassDataBlocks[block].size; }

const char* SlotKeyFromC(uint32_t block, uint32_t slot) {
    return slot < kPassDataBlocks[block].slot_count ? kPassDataBlocks[block].slots[slot].key : 0;
}

uint32_t SlotOffsetFromC(uint32_t block, uint32_t slot) { return kPassDataBlocks[block].slots[slot].offset; }

size_t SlotSizeFromC(void) { return kSlotSize; }
