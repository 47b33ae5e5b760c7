// Outside access to the pass-data blocks, through the platform's shared-memory calls.
#include "host/panel/blocks.h"

#include <string.h>

#include "platform/posix/block_status.h"
#include "platform/shared_memory.h"

namespace panel {

namespace {

// Why the platform's last block call of this thread refused the block ("" for none).
std::string Refusal() {
    // The platform writes this thread's last refusal into this buffer, and the text is returned as
    // a string.
    char text[512];
    PosixBlockRefusal(text, sizeof text);
    return text;
}

}  // namespace

HeldBlock::HeldBlock(PlatformHandle opened, uint32_t size) : handle_(opened) {
    // A null handle means the open was refused. No mapping is tried, view_ stays null and the
    // refusal is recorded below.
    if (handle_ != nullptr)
        view_ = static_cast<uint8_t*>(PlatformMapViewOfFile(handle_, kFileMapAllAccess, 0, 0, size));
    // size_ is set only when the map succeeds, so size() is 0 for any block that is not mapped.
    if (view_ != nullptr)
        size_ = size;
    else
        refusal_ = Refusal();
}

HeldBlock& HeldBlock::operator=(HeldBlock&& other) noexcept {
    if (this == &other) return *this;
    // This object's own handle and view are released before it takes other's, so neither is left
    // open.
    Release();
    handle_ = other.handle_;
    view_ = other.view_;
    size_ = other.size_;
    refusal_ = std::move(other.refusal_);
    // other is emptied so that its destructor or Release frees nothing that now belongs to this
    // object.
    other.handle_ = nullptr;
    other.view_ = nullptr;
    other.size_ = 0;
    other.refusal_.clear();
    return *this;
}

void HeldBlock::Release() {
    // The view is unmapped before its handle is closed. refusal_ is left alone, so a refused block
    // keeps its reason after Release.
    if (view_ != nullptr) PlatformUnmapViewOfFile(view_);
    if (handle_ != nullptr) PlatformCloseHandle(handle_);
    handle_ = nullptr;
    view_ = nullptr;
    size_ = 0;
}

// Only a mapped view can be broken.
bool HeldBlock::broken() const { return view_ != nullptr && PosixViewBroken(view_); }

HeldBlock HoldExistingBlock(const PassDataBlockInfo& info) {
    HeldBlock block(PlatformOpenFileMappingA(kFileMapAllAccess, 0, info.name), info.size);
    // A handle that opened but would not map is closed here. The result is therefore either both
    // held and mapped, or empty.
    if (block.view() == nullptr) block.Release();
    return block;
}

std::string BlockProblem(const PassDataBlockInfo& info, const HeldBlock& held) {
    // The broken check comes first, so a broken block's message takes precedence over a refusal.
    if (PosixBlockBroken(info.name))
        return std::string(info.name) +
               " is broken: another party cut it short under a holder in this process, which goes on without it (a "
               "gauge until it is installed again)";
    if (!held.refusal().empty()) return std::string(info.name) + " is refused: " + held.refusal();
    return {};
}

void ReadHeldBlock(const PassDataBlockInfo& info, HeldBlock* held, bool* present, std::vector<uint8_t>* bytes,
                   std::string* problem) {
    // The bytes are copied before the broken check, so a cut that happens during the copy is still
    // caught next.
    if (held->held()) bytes->assign(held->view(), held->view() + held->size());
    if (held->broken()) held->Release();
    *present = held->held();
    // Bytes copied from a view that was released are cleared, so a caller never takes the zeroes
    // of a lost view as the block's contents.
    if (!*present) bytes->clear();
    *problem = BlockProblem(info, *held);
}

BlockLook PeekBlock(const PassDataBlockInfo& info) {
    BlockLook look;
    HeldBlock held = HoldExistingBlock(info);
    ReadHeldBlock(info, &held, &look.present, &look.bytes, &look.problem);
    return look;
}

bool WriteBlock(const PassDataBlockInfo& info, uint32_t offset, const uint8_t* bytes, size_t count,
                std::string* error) {
    // The subtraction form cannot overflow the way offset + count could. For example, size 16,
    // offset 10, count 7: 7 > 6, so the write is refused.
    if (offset > info.size || count > info.size - offset) {
        *error = std::string("the text does not fit the block ") + info.name;
        return false;
    }
    HeldBlock block(
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, info.size, info.name),
        info.size);
    // held() tells a failed create or open (no handle) apart from a failed mapping.
    if (block.view() == nullptr) {
        *error = std::string(block.held() ? "cannot map the block " : "cannot open the block ") + info.name;
        if (!block.refusal().empty()) *error += ": " + block.refusal();
        return false;
    }
    // block is released when it goes out of scope on return.
    memcpy(block.view() + offset, bytes, count);
    return true;
}

}  // namespace panel
