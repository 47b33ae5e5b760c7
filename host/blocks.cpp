// Outside access to the pass-data blocks, through the platform's shared-memory calls.
#include "host/blocks.h"

#include <string.h>

#include "platform/posix/mapping_size.h"
#include "platform/shared_memory.h"

namespace panel {

namespace {

// A block held for the length of one look or write: its handle and whole view.
struct HeldBlock {
    PlatformHandle handle = nullptr;
    uint8_t* view = nullptr;
    size_t size = 0;  // the block's own size, which its creator chose

    explicit HeldBlock(PlatformHandle opened) : handle(opened) {
        if (handle == nullptr) return;
        view = static_cast<uint8_t*>(PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0));
        if (view != nullptr) size = PosixMappingSize(handle);
    }
    ~HeldBlock() {
        if (view != nullptr) PlatformUnmapViewOfFile(view);
        if (handle != nullptr) PlatformCloseHandle(handle);
    }
    HeldBlock(const HeldBlock&) = delete;
    HeldBlock& operator=(const HeldBlock&) = delete;
};

}  // namespace

bool PeekBlock(const char* name, std::vector<uint8_t>* bytes) {
    HeldBlock block(PlatformOpenFileMappingA(kFileMapAllAccess, 0, name));
    if (block.view == nullptr) return false;
    bytes->assign(block.view, block.view + block.size);
    return true;
}

bool WriteBlock(const PassDataBlockInfo& info, uint32_t offset, const uint8_t* bytes, size_t count,
                std::string* error) {
    HeldBlock block(
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, info.size, info.name));
    if (block.view == nullptr) {
        *error = std::string(block.handle == nullptr ? "cannot open the block " : "cannot map the block ") + info.name;
        return false;
    }
    // Another party may have created the block smaller than its size in the
    // map; never write past its end.
    if (offset > block.size || count > block.size - offset) {
        *error = std::string("the text does not fit the block ") + info.name;
        return false;
    }
    memcpy(block.view + offset, bytes, count);
    return true;
}

}  // namespace panel
