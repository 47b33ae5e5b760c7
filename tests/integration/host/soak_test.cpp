// The default panel with the real modules under long use, each test bounded
// and run in a short form (GAUGE_SOAK=1: the long form): a display gauge
// outside the panel writing random bytes into the slots while the panel runs,
// and the gauges killed and installed again and again.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame/block_map.h"
#include "platform/shared_memory.h"
#include "tests/integration/frame/process_probe.h"
#include "tests/integration/host/default_panel_fixture.h"
#include "tests/support/soak.h"

namespace panel {
namespace {

class SoakTest : public DefaultPanelTest {
protected:
    void SetUp() override {
        DefaultPanelTest::SetUp();
        if (HasFatalFailure()) return;
        // A point of every click area of every gauge.
        for (size_t gauge = 0; gauge < host_.gauge_count(); ++gauge) {
            const Rect& box = host_.gauge(gauge).drawn.rect;
            std::set<int> found;
            for (int y = 0; y < box.h; ++y)
                for (int x = 0; x < box.w; ++x)
                    if (const int area = host_.mouse().At(gauge, x, y).area; area >= 0 && found.insert(area).second)
                        click_points_.push_back({gauge, x, y});
        }
        ASSERT_FALSE(click_points_.empty());
    }

    struct ClickPoint {
        size_t gauge;
        int x;
        int y;
    };
    // A press and release on a click area, held for one repeat.
    void Click(const ClickPoint& point) {
        host_.mouse().Press(point.gauge, point.x, point.y, now_ms_);
        now_ms_ += kRepeatPeriodMs;
        host_.mouse().Advance(now_ms_);
        host_.mouse().Release(now_ms_);
    }
    void ClickSomewhere() { Click(click_points_[Pick(click_points_.size())]); }

    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
    bool Chance(int one_in) { return Pick(size_t(one_in)) == 0; }

    std::vector<ClickPoint> click_points_;
    std::mt19937 random_{20261215};
    int64_t now_ms_ = 0;
};

// One block as a display gauge outside the panel holds it.
struct HeldBlock {
    const PassDataBlockInfo* info = nullptr;
    PlatformHandle handle = nullptr;
    uint8_t* view = nullptr;
    std::vector<bool> reserved;  // per byte: outside every slot
    std::vector<uint8_t> reserved_bytes;
};

// What a slot writer puts into a slot: a table of shapes, from well-formed
// texts with values no module would write to bytes that are no text at all.
enum class SlotShape {
    kAnyBytes,           // ten random bytes
    kOwnKeyDecimal,      // "<key>=" and a decimal number of any sign and length, cut at the slot's end
    kOwnKeyHexadecimal,  // "<key>=0x" and hexadecimal digits
    kOtherKey,           // another slot's key and a number
    kPrintable,          // printable characters, no NUL at all
    kUnpublished,        // ten zero bytes
    kKeyOnly,            // "<key>" or "<key>=" and nothing after it
};
constexpr SlotShape kShapes[] = {SlotShape::kAnyBytes, SlotShape::kOwnKeyDecimal, SlotShape::kOwnKeyHexadecimal,
                                 SlotShape::kOtherKey, SlotShape::kPrintable,     SlotShape::kUnpublished,
                                 SlotShape::kKeyOnly};

class SlotWriterTest : public SoakTest {
protected:
    void HoldBlocks() {
        for (const PassDataBlockInfo& info : kPassDataBlocks) {
            HeldBlock block;
            block.info = &info;
            block.handle =
                PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, info.size, info.name);
            ASSERT_NE(block.handle, nullptr) << info.name;
            block.view = static_cast<uint8_t*>(PlatformMapViewOfFile(block.handle, kFileMapAllAccess, 0, 0, 0));
            ASSERT_NE(block.view, nullptr) << info.name;
            block.reserved.assign(info.size, true);
            for (uint32_t slot = 0; slot < info.slot_count; ++slot)
                for (size_t i = 0; i < kSlotSize; ++i) block.reserved[info.slots[slot].offset + i] = false;
            // Bytes no party should touch: a pattern, so that zeroing them shows too.
            for (uint32_t i = 0; i < info.size; ++i)
                if (block.reserved[i]) block.view[i] = uint8_t(Pick(255) + 1);
            block.reserved_bytes.assign(block.view, block.view + info.size);
            blocks_.push_back(block);
        }
    }
    void TearDown() override {
        for (HeldBlock& block : blocks_) {
            PlatformUnmapViewOfFile(block.view);
            PlatformCloseHandle(block.handle);
        }
    }

    std::string Number(bool hexadecimal) {
        static const char kDecimal[] = "0123456789-+ ";
        static const char kHexadecimal[] = "0123456789ABCDEFabcdef";
        std::string number;
        for (size_t length = Pick(12); length > 0; --length)
            number += hexadecimal ? kHexadecimal[Pick(sizeof kHexadecimal - 1)] : kDecimal[Pick(sizeof kDecimal - 1)];
        return number;
    }

    // Ten bytes of the given shape for a slot whose key is key.
    void MakeSlot(SlotShape shape, const char* key, uint8_t* slot) {
        std::string text;
        switch (shape) {
            case SlotShape::kAnyBytes:
                for (size_t i = 0; i < kSlotSize; ++i) text += char(Pick(256));
                break;
            case SlotShape::kOwnKeyDecimal: text = std::string(key) + "=" + Number(false); break;
            case SlotShape::kOwnKeyHexadecimal: text = std::string(key) + "=0x" + Number(true); break;
            case SlotShape::kOtherKey: {
                const PassDataBlockInfo& other = kPassDataBlocks[Pick(kPassDataBlockCount)];
                text = std::string(other.slots[Pick(other.slot_count)].key) + "=" + Number(Chance(2));
                break;
            }
            case SlotShape::kPrintable:
                for (size_t i = 0; i < kSlotSize; ++i) text += char(' ' + Pick(95));
                break;
            case SlotShape::kUnpublished: break;
            case SlotShape::kKeyOnly: text = std::string(key) + (Chance(2) ? "=" : ""); break;
        }
        text.resize(kSlotSize, '\0');
        memcpy(slot, text.data(), kSlotSize);  // a writer moves a whole slot at once
    }

    // The first block whose bytes outside the slots differ from the pattern, or "".
    std::string ChangedOutsideTheSlots() const {
        for (const HeldBlock& block : blocks_)
            for (uint32_t i = 0; i < block.info->size; ++i)
                if (block.reserved[i] && block.view[i] != block.reserved_bytes[i])
                    return std::string(block.info->name) + " byte " + std::to_string(i);
        return "";
    }

    std::vector<HeldBlock> blocks_;
};

// Random slot texts written while the panel runs, one before each cycle, with
// clicks on the gauges' areas (the modules publish into what the writer left)
// and now and then a gauge killed and installed again: the panel lives on,
// its picture stays a full repaint's, and no byte outside the slots changes.
TEST_F(SlotWriterTest, RandomSlotWritesLeaveEveryByteOutsideTheSlotsAlone) {
    HoldBlocks();
    ASSERT_EQ(blocks_.size(), size_t(kPassDataBlockCount));
    const int writes = SoakLongForm() ? 1000000 : 100000;
    for (int write = 0; write < writes; ++write) {
        HeldBlock& block = blocks_[Pick(blocks_.size())];
        const PassDataSlotInfo& slot = block.info->slots[Pick(block.info->slot_count)];
        MakeSlot(kShapes[Pick(std::size(kShapes))], slot.key, block.view + slot.offset);
        if (Chance(20)) ClickSomewhere();
        if (Chance(5000)) {
            const size_t gauge = Pick(host_.gauge_count());
            ASSERT_TRUE(host_.Kill(gauge));
            ASSERT_TRUE(host_.Install(gauge));
        }
        host_.Cycle();
        const std::string changed = ChangedOutsideTheSlots();
        ASSERT_EQ(changed, "") << "after write " << write;
        if (write % 10000 == 0) {
            Framebuffer full;
            host_.RenderFull(&full);
            ASSERT_TRUE(full.pixels == host_.picture().framebuffer().pixels) << "after write " << write;
        }
    }
}

// Every gauge killed and installed again, with cycles and a click on one of
// their areas between: once the first rounds have filled the caches,
// descriptors, shared-memory mappings and threads stay the same in number
// and the heap does not grow; killing the last holders removes the blocks,
// and Install opens them anew.
TEST_F(SoakTest, KillInstallCyclesHoldNothingMore) {
    auto round = [&]() -> testing::AssertionResult {
        for (size_t gauge = 0; gauge < host_.gauge_count(); ++gauge)
            if (!host_.Kill(gauge)) return testing::AssertionFailure() << "gauge " << gauge << " was not installed";
        for (const PassDataBlockInfo& block : kPassDataBlocks)
            if (BlockObjectExists(block.name)) return testing::AssertionFailure() << block.name << " outlived Kill";
        host_.InstallAll();
        for (const PassDataBlockInfo& block : kPassDataBlocks)
            if (!BlockObjectExists(block.name)) return testing::AssertionFailure() << block.name << " not opened";
        host_.Cycle();
        ClickSomewhere();
        host_.Cycle();
        return testing::AssertionSuccess();
    };
    // Every click area once first: the switches open their sound device at
    // their first click and keep it, and the caches fill.
    for (const ClickPoint& point : click_points_) Click(point);
    for (int warm_up = 0; warm_up < 20; ++warm_up) ASSERT_TRUE(round());
    const size_t descriptors = OpenDescriptorCount();
    const size_t mappings = SharedMemoryMappingCount();
    const size_t threads = ThreadCount();
    const size_t heap = HeapBytesInUse();

    const int rounds = SoakLongForm() ? 10000 : 1000;
    for (int i = 0; i < rounds; ++i) ASSERT_TRUE(round()) << "round " << i;
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(SharedMemoryMappingCount(), mappings);
    EXPECT_EQ(ThreadCount(), threads);
    // Less than a byte a round: any allocation kept per round shows.
    EXPECT_LT(HeapBytesInUse(), heap + size_t(rounds)) << "heap was " << heap << " bytes";
}

}  // namespace
}  // namespace panel
