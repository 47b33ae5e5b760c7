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
#include <utility>
#include <vector>

#include "frame/block_map.h"
#include "platform/platform_types.h"

namespace panel {

// The block of the block map with that name, or null.
const PassDataBlockInfo* FindPassDataBlock(std::string_view name);

// The names of the block map's blocks for a message: "A, B or C".
std::string PassDataBlockNames();

// A block held open: its handle and its whole view, both released when the
// HeldBlock goes. Holding a block keeps it in being, as any holder does.
class HeldBlock {
public:
    HeldBlock() = default;
    // Takes the handle (null for none) and maps the whole block; holds nothing
    // more when the mapping fails.
    explicit HeldBlock(PlatformHandle opened);
    ~HeldBlock() { Release(); }
    HeldBlock(HeldBlock&& other) noexcept { *this = std::move(other); }
    HeldBlock& operator=(HeldBlock&& other) noexcept;
    HeldBlock(const HeldBlock&) = delete;
    HeldBlock& operator=(const HeldBlock&) = delete;

    void Release();
    bool held() const { return handle_ != nullptr; }
    uint8_t* view() const { return view_; }  // null when not mapped
    size_t size() const { return size_; }    // the block's own size, which its creator chose

private:
    PlatformHandle handle_ = nullptr;
    uint8_t* view_ = nullptr;
    size_t size_ = 0;
};

// The block, held and mapped, when someone holds it, without creating it;
// an empty HeldBlock when no one holds a block of that name.
HeldBlock HoldExistingBlock(const char* name);

// Copies the block's bytes when it exists, without creating it; false when no
// one holds a block of that name.
bool PeekBlock(const char* name, std::vector<uint8_t>* bytes);

// Opens the block (creating it with its size when absent), copies bytes to
// offset, and releases it: a block no gauge holds is gone again afterwards.
// Returns false with what is wrong in *error.
bool WriteBlock(const PassDataBlockInfo& block, uint32_t offset, const uint8_t* bytes, size_t count,
                std::string* error);

}  // namespace panel
