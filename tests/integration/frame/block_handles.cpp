// Blocks opened and released through the platform calls.
#include "tests/integration/frame/block_handles.h"

#include "platform/posix/block_status.h"
#include "platform/shared_memory.h"

Block OpenBlock(const std::string& name, uint32_t size) {
    Block block;
    block.handle = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, size, name.c_str());
    if (block.handle != nullptr)
        block.view = static_cast<unsigned char*>(PlatformMapViewOfFile(block.handle, kFileMapAllAccess, 0, 0, 0));
    return block;
}

Block OpenExistingBlock(const std::string& name) {
    Block block;
    block.handle = PlatformOpenFileMappingA(kFileMapAllAccess, 0, name.c_str());
    if (block.handle != nullptr)
        block.view = static_cast<unsigned char*>(PlatformMapViewOfFile(block.handle, kFileMapAllAccess, 0, 0, 0));
    return block;
}

void CloseBlock(Block& block) {
    if (block.view != nullptr) PlatformUnmapViewOfFile(block.view);
    if (block.handle != nullptr) PlatformCloseHandle(block.handle);
    block = {};
}

std::string BlockRefusal() {
    char text[512];
    PosixBlockRefusal(text, sizeof text);
    return text;
}
