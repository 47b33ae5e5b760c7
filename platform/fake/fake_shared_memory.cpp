// In-process named blocks with the Windows semantics: one block per name,
// zero-filled at creation with the creator's size, gone with its last holder.
#include <map>
#include <memory>
#include <set>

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

// A handle is a heap cell holding a reference to its block.
struct Handle {
    std::shared_ptr<Block> block;
};

std::map<std::string, std::shared_ptr<Block>> gBlocks;
std::map<const void*, Views> gViews;
std::set<Handle*> gHandles;  // given out and not closed

void Drop(const std::shared_ptr<Block>& block) {
    if (--block->holders == 0) gBlocks.erase(block->name);
}

}  // namespace

void ResetBlocks() {
    for (Handle* handle : gHandles) delete handle;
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
    ++block->holders;
    return *fake::gHandles.insert(new fake::Handle{block}).first;
}

void* PlatformMapViewOfFile(PlatformHandle mapping, uint32_t desired_access, uint32_t offset_high,
                            uint32_t offset_low, size_t bytes) {
    if (fake::RecordCall("MapViewOfFile", {Arg(mapping), desired_access, offset_high, offset_low, bytes}))
        return nullptr;
    if (mapping == nullptr) return nullptr;
    auto& block = static_cast<fake::Handle*>(mapping)->block;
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
    if (fake::RecordCall("CloseHandle", {Arg(handle)})) return 0;
    if (handle == nullptr) return 0;
    auto* cell = static_cast<fake::Handle*>(handle);
    fake::gHandles.erase(cell);
    fake::Drop(cell->block);
    delete cell;
    return 1;
}
