/* The map of the pass-data blocks that every party shares: each block's
 * name, its size (the bytes every opener asks for) and the slots in use, by
 * offset and key. A slot is kSlotSize bytes of ASCII: key, "=", value, a NUL
 * and zero bytes to its end; the bytes outside the slots are reserved.
 *
 * Read by the modules, the hosts, the web view and the tools. Plain C, so
 * that any party can include it; C++ sees the tables as constexpr, so that
 * the modules' own constant tables can be built from them. */
#ifndef FRAME_BLOCK_MAP_H
#define FRAME_BLOCK_MAP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define BLOCK_MAP_NUMBER(type, name, value) inline constexpr type name = value;
#define BLOCK_MAP_TABLE inline constexpr
#else
#define BLOCK_MAP_NUMBER(type, name, value) \
    enum {                                  \
        name = value                        \
    };
#define BLOCK_MAP_TABLE static const
#endif

BLOCK_MAP_NUMBER(size_t, kSlotSize, 10) /* bytes in every slot, NUL included when it fits */

/* "NDPassData": the ND switch's slot, then the mode control panel's ND controls. */
BLOCK_MAP_NUMBER(uint32_t, kNdPassDataSize, 60)
BLOCK_MAP_NUMBER(uint32_t, kNdModeSlotOffset, 0)
BLOCK_MAP_NUMBER(uint32_t, kMapModeSlotOffset, 10)
BLOCK_MAP_NUMBER(uint32_t, kItemSlotOffset, 20)
BLOCK_MAP_NUMBER(uint32_t, kRangeSlotOffset, 30)

/* "ENGPassData": the ENG switch's slot. */
BLOCK_MAP_NUMBER(uint32_t, kEngPassDataSize, 20)
BLOCK_MAP_NUMBER(uint32_t, kEnModeSlotOffset, 0)

/* "PassData": the PFD switch's slot. */
BLOCK_MAP_NUMBER(uint32_t, kPfdPassDataSize, 20)
BLOCK_MAP_NUMBER(uint32_t, kFdModeSlotOffset, 0)

/* Indices into kPassDataBlocks. */
enum PassDataBlockIndex {
    kNdPassData = 0,
    kEngPassData = 1,
    kPfdPassData = 2
};
BLOCK_MAP_NUMBER(uint32_t, kPassDataBlockCount, 3)

typedef struct PassDataSlotInfo {
    uint32_t offset; /* bytes from the start of the block */
    const char* key; /* the text before "=" */
} PassDataSlotInfo;

typedef struct PassDataBlockInfo {
    const char* name;              /* the block's name, "/name" on Linux */
    uint32_t size;                 /* bytes */
    const PassDataSlotInfo* slots; /* in offset order */
    uint32_t slot_count;
} PassDataBlockInfo;

BLOCK_MAP_TABLE PassDataSlotInfo kNdPassDataSlots[] = {
    {kNdModeSlotOffset, "NDMode"},
    {kMapModeSlotOffset, "MapMode"},
    {kItemSlotOffset, "Item"},
    {kRangeSlotOffset, "Range"},
};
BLOCK_MAP_TABLE PassDataSlotInfo kEngPassDataSlots[] = {{kEnModeSlotOffset, "ENMode"}};
BLOCK_MAP_TABLE PassDataSlotInfo kPfdPassDataSlots[] = {{kFdModeSlotOffset, "FDMode"}};

#define BLOCK_MAP_COUNT(table) ((uint32_t)(sizeof(table) / sizeof((table)[0])))

/* In PassDataBlockIndex order: name, size, slots. */
BLOCK_MAP_TABLE PassDataBlockInfo kPassDataBlocks[kPassDataBlockCount] = {
    {"NDPassData", kNdPassDataSize, kNdPassDataSlots, BLOCK_MAP_COUNT(kNdPassDataSlots)},
    {"ENGPassData", kEngPassDataSize, kEngPassDataSlots, BLOCK_MAP_COUNT(kEngPassDataSlots)},
    {"PassData", kPfdPassDataSize, kPfdPassDataSlots, BLOCK_MAP_COUNT(kPfdPassDataSlots)},
};

#undef BLOCK_MAP_COUNT
#undef BLOCK_MAP_TABLE
#undef BLOCK_MAP_NUMBER

#ifdef __cplusplus
/* Every slot lies whole inside its block, after the one before it. */
constexpr bool PassDataSlotsFitTheirBlocks() {
    for (const PassDataBlockInfo& block : kPassDataBlocks) {
        for (uint32_t i = 0; i < block.slot_count; ++i) {
            const uint32_t offset = block.slots[i].offset;
            if (offset + kSlotSize > block.size) return false;
            if (i > 0 && offset < block.slots[i - 1].offset + kSlotSize) return false;
        }
    }
    return true;
}
static_assert(PassDataSlotsFitTheirBlocks(), "every slot lies inside its block, in offset order, without overlap");
#endif

#endif
