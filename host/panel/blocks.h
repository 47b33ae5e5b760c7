// The pass-data blocks as a party outside the gauges sees them: the host
// finds a block of the block map by name (known_blocks.h), looks at a block
// without creating it, and writes into one as a display gauge would. Every
// step goes through the platform's shared-memory calls, so the host keeps to
// the same locking protocol as the modules.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/block_map.h"
#include "host/commands/known_blocks.h"
#include "platform/platform_types.h"

namespace panel {

// A block held open: its handle and a view of its size in the block map (no
// more, whatever the object's own size), both released when the HeldBlock
// goes. Holding a block keeps it in being, as any holder does.
class HeldBlock {
public:
    HeldBlock() = default;
    // Takes the handle (null for none) and maps size bytes of the block; holds
    // nothing more when the mapping fails, and keeps why the platform refused
    // the block when it did (at the open or at the mapping).
    HeldBlock(PlatformHandle opened, uint32_t size);
    ~HeldBlock() { Release(); }
    HeldBlock(HeldBlock&& other) noexcept { *this = std::move(other); }
    HeldBlock& operator=(HeldBlock&& other) noexcept;
    HeldBlock(const HeldBlock&) = delete;
    HeldBlock& operator=(const HeldBlock&) = delete;

    void Release();
    bool held() const { return handle_ != nullptr; }
    uint8_t* view() const { return view_; }  // null when not mapped
    size_t size() const { return size_; }    // the bytes mapped
    // Whether another party cut the object short under the view, which then
    // holds zero bytes of this process's own.
    bool broken() const;
    const std::string& refusal() const { return refusal_; }  // empty unless refused

private:
    PlatformHandle handle_ = nullptr;
    uint8_t* view_ = nullptr;
    size_t size_ = 0;
    std::string refusal_;
};

// The block, held and mapped at its size, when someone holds it, without
// creating it; an empty HeldBlock when no one holds it or it is refused
// (something else stands at its name, or it is smaller than its size: then
// with the refusal).
HeldBlock HoldExistingBlock(const PassDataBlockInfo& block);

// What is wrong with the block as a sentence that names it, given what an
// attempt to hold it found: refused (held's refusal), or broken (a holder in
// this process lost it: another party cut it short under its view); empty
// when neither.
std::string BlockProblem(const PassDataBlockInfo& block, const HeldBlock& held);

// A block as an outside party finds it.
struct BlockLook {
    bool present = false;        // someone holds it, and its bytes were read
    std::vector<uint8_t> bytes;  // when present: its first block.size bytes, all that is ever read
    std::string problem;         // BlockProblem: why it is refused or broken; empty when it is neither
};

// Reads what held shows of the block into present, bytes and problem (kept
// buffers, so that a caller reading at every cycle allocates nothing): its
// bytes when held, then, when the view was cut short (perhaps during the
// copy), lets go of it, since its zero bytes are not the block's.
void ReadHeldBlock(const PassDataBlockInfo& block, HeldBlock* held, bool* present, std::vector<uint8_t>* bytes,
                   std::string* problem);

// Looks at the block without creating it, through HoldExistingBlock.
BlockLook PeekBlock(const PassDataBlockInfo& block);

// Opens the block (creating it with its size when absent), copies bytes to
// offset, and releases it: a block no gauge holds is gone again afterwards.
// Returns false with what is wrong in *error.
bool WriteBlock(const PassDataBlockInfo& block, uint32_t offset, const uint8_t* bytes, size_t count,
                std::string* error);

}  // namespace panel
