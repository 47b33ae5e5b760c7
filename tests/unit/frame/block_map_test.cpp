// The block map as a party outside this system reads it: from C (a display
// gauge need not be written in C++), with the blocks, sizes and slots that
// the README publishes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "frame/block_map.h"

extern "C" {
const char* BlockNameFromC(uint32_t block);
uint32_t BlockSizeFromC(uint32_t block);
const char* SlotKeyFromC(uint32_t block, uint32_t slot);
uint32_t SlotOffsetFromC(uint32_t block, uint32_t slot);
size_t SlotSizeFromC(void);
}

namespace {

TEST(BlockMap, ReadFromCIsTheTablePublishedToDisplayGauges) {
    const struct {
        const char* name;
        uint32_t size;
        std::vector<std::pair<uint32_t, std::string>> slots;
    } published[] = {
        {"NDPassData", 60, {{0, "NDMode"}, {10, "MapMode"}, {20, "Item"}, {30, "Range"}}},
        {"ENGPassData", 20, {{0, "ENMode"}}},
        {"PassData", 20, {{0, "FDMode"}}},
    };
    ASSERT_EQ(std::size(published), kPassDataBlockCount);
    EXPECT_EQ(SlotSizeFromC(), 10u);
    for (uint32_t b = 0; b < kPassDataBlockCount; ++b) {
        EXPECT_STREQ(BlockNameFromC(b), published[b].name);
        EXPECT_EQ(BlockSizeFromC(b), published[b].size) << published[b].name;
        for (uint32_t s = 0; s < published[b].slots.size(); ++s) {
            ASSERT_NE(SlotKeyFromC(b, s), nullptr) << published[b].name << " slot " << s;
            EXPECT_EQ(SlotOffsetFromC(b, s), published[b].slots[s].first) << published[b].name << " slot " << s;
            EXPECT_EQ(SlotKeyFromC(b, s), published[b].slots[s].second) << published[b].name << " slot " << s;
        }
        EXPECT_EQ(SlotKeyFromC(b, static_cast<uint32_t>(published[b].slots.size())), nullptr)
            << published[b].name << " has more slots";
    }
}

}  // namespace
