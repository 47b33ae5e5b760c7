// In-process named blocks with the Windows semantics: one block per name,
// zero-filled at creation with the creator's size, gone with its last holder.
// A handle that was never opened, or is closed twice, stops the test at once,
// as a debugger does with an invalid handle on Windows.
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>

#include "platform/fake/fake_platform.h"
#include "platform/shared_memory.h"

namespace fake {

namespace {

struct Block {
    std::string name;
    std::vector<unsigned char> bytes;
    int holders = 0;
};

// Every view of a block has the block's one address, so a view is known by
// its address and the number of views made at it that are still held.
struct Views {
    std::shared_ptr<Block> block;
    int count = 0;
};

// A handle is a heap cell holding a reference to its block; the open ones
// are kept by their address.
struct Handle {
    std::shared_ptr<Block> block;
};

std::map<std::string, std::shared_ptr<Block>> gBlocks;
std::map<const void*, Views> gViews;
std::map<const void*, std::unique_ptr<Handle>> gHandles;

void Drop(const std::shared_ptr<Block>& block) {
    if (--block->holders == 0) gBlocks.erase(block->name);
}

PlatformHandle NewHandle(const std::shared_ptr<Block>& block) {
    ++block->holders;
    auto handle = std::make_unique<Handle>(Handle{block});
    PlatformHandle address = handle.get();
    gHandles[address] = std::move(handle);
    return address;
}

}  // namespace

void ResetBlocks() {
    gHandles.clear();
    gViews.clear();
    gBlocks.clear();
}

unsigned char* BlockBytes(const std::string& name, size_t* size) {
    auto found = gBlocks.find(name);
    if (found == gBlocks.end()) return nullptr;
    if (size != nullptr) *size = found->second->bytes.size();
    return found->second->bytes.data();
}

size_t BlockCount() { return gBlocks.size(); }

size_t HandleCount() { return gHandles.size(); }

size_t ViewCount() {
    size_t views = 0;
    for (const auto& [address, held] : gViews) views += static_cast<size_t>(held.count);
    return views;
}

}  // namespace fake

using fake::Arg;

PlatformHandle PlatformCreateFileMappingA(PlatformHandle file, void* security_attributes, uint32_t protect,
                                          uint32_t size_high, uint32_t size_low, const char* name) {
    if (fake::RecordCall("CreateFileMappingA", {Arg(file), Arg(security_attributes), protect, size_high, size_low},
                         name != nullptr ? name : ""))
        return nullptr;
    if (name == nullptr || size_low == 0) return nullptr;
    auto& block = fake::gBlocks[name];
    if (!block) block = std::make_shared<fake::Block>(fake::Block{name, std::vector<unsigned char>(size_low, 0), 0});
    return fake::NewHandle(block);
}

PlatformHandle PlatformOpenFileMappingA(uint32_t desired_access, int32_t inherit_handle, const char* name) {
    if (fake::RecordCall("OpenFileMappingA", {desired_access, static_cast<uint64_t>(inherit_handle)},
                         name != nullptr ? name : ""))
        return nullptr;
    if (name == nullptr) return nullptr;
    auto found = fake::gBlocks.find(name);
    return found != fake::gBlocks.end() ? fake::NewHandle(found->second) : nullptr;
}

void* PlatformMapViewOfFile(PlatformHandle mapping, uint32_t desired_access, uint32_t offset_high, uint32_t offset_low,
                            size_t bytes) {
    if (fake::RecordCall("MapViewOfFile", {Arg(mapping), desired_access, offset_high, offset_low, bytes}))
        return nullptr;
    auto handle = fake::gHandles.find(mapping);
    if (handle == fake::gHandles.end()) return nullptr;
    auto& block = handle->second->block;
    ++block->holders;
    void* view = block->bytes.data();
    fake::Views& views = fake::gViews[view];
    views.block = block;
    ++views.count;
    return view;
}

int32_t PlatformUnmapViewOfFile(const void* view) {
    if (fake::RecordCall("UnmapViewOfFile", {Arg(view)})) return 0;
    auto found = fake::gViews.find(view);
    if (found == fake::gViews.end()) return 0;
    auto block = found->second.block;
    if (--found->second.count == 0) fake::gViews.erase(found);
    fake::Drop(block);
    return 1;
}

int32_t PlatformCloseHandle(PlatformHandle handle) {
    const bool fail = fake::RecordCall("CloseHandle", {Arg(handle)});
    auto found = fake::gHandles.find(handle);
    if (found == fake::gHandles.end()) {
        fprintf(stderr, "fake platform: CloseHandle(%p): not an open handle (never opened, or closed already)\n",
                handle);
        abort();
    }
    if (fail) return 0;
    fake::Drop(found->second->block);
    fake::gHandles.erase(found);
    return 1;
}
