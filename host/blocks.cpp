// Outside access to the pass-data blocks, through the platform's shared-memory calls.
#include "host/blocks.h"

#include <string.h>

#include "platform/posix/mapping_size.h"
#include "platform/shared_memory.h"

namespace panel {

HeldBlock::HeldBlock(PlatformHandle opened) : handle_(opened) {
    if (handle_ == nullptr) return;
    // The size is read from the mapping itself, not from the block map, because the block's
    // creator chose it; it is read only once a view exists, so a failed map leaves size_ at 0
    // while the handle stays held.
    view_ = static_cast<uint8_t*>(PlatformMapViewOfFile(handle_, kFileMapAllAccess, 0, 0, 0));
    if (view_ != nullptr) size_ = PosixMappingSize(handle_);
}

HeldBlock& HeldBlock::operator=(HeldBlock&& other) noexcept {
    // Without this check, Release would close the very handle and view that are about to be copied
    // back.
    if (this == &other) return *this;
    Release();
    handle_ = other.handle_;
    view_ = other.view_;
    size_ = other.size_;
    // Emptying other keeps its destructor from unmapping and closing what this block now owns.
    other.handle_ = nullptr;
    other.view_ = nullptr;
    other.size_ = 0;
    return *this;
}

void HeldBlock::Release() {
    if (view_ != nullptr) PlatformUnmapViewOfFile(view_);
    if (handle_ != nullptr) PlatformCloseHandle(handle_);
    handle_ = nullptr;
    view_ = nullptr;
    size_ = 0;
}

HeldBlock HoldExistingBlock(const char* name) {
    HeldBlock block(PlatformOpenFileMappingA(kFileMapAllAccess, 0, name));
    // A handle that opened but would not map is released, so callers can test held() alone.
    if (block.view() == nullptr) block.Release();
    return block;
}

bool PeekBlock(const char* name, std::vector<uint8_t>* bytes) {
    const HeldBlock block = HoldExistingBlock(name);
    if (!block.held()) return false;
    // The copy spans the whole view; the block is released when it leaves scope at the return.
    bytes->assign(block.view(), block.view() + block.size());
    return true;
}

bool WriteBlock(const PassDataBlockInfo& info, uint32_t offset, const uint8_t* bytes, size_t count,
                std::string* error) {
    HeldBlock block(
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, info.size, info.name));
    // A held handle without a view means the open succeeded but the map failed, which the message
    // tells apart.
    if (block.view() == nullptr) {
        *error = std::string(block.held() ? "cannot map the block " : "cannot open the block ") + info.name;
        return false;
    }
    // Another party may have created the block smaller than its size in the
    // map; never write past its end.
    if (offset > block.size() || count > block.size() - offset) {
        *error = std::string("the text does not fit the block ") + info.name;
        return false;
    }
    // Reached only when offset + count fits the block; the check above compares count with size -
    // offset after ruling out offset > size, so nothing wraps: size 100, offset 90, count 20 is
    // refused.
    memcpy(block.view() + offset, bytes, count);
    return true;
}

}  // namespace panel
