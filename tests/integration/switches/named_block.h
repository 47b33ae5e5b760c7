// A named pass-data block as a party outside the modules sees it (a display
// gauge, say): opened by name, read and written slot by slot.
#pragma once

#include <string.h>

#include <string>

#include "platform/shared_memory.h"

class NamedBlock {
public:
    NamedBlock(const char* name, uint32_t size) {
        handle_ = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, size, name);
        if (handle_ != nullptr) view_ = static_cast<char*>(PlatformMapViewOfFile(handle_, kFileMapAllAccess, 0, 0, 0));
    }
    ~NamedBlock() {
        if (view_ != nullptr) PlatformUnmapViewOfFile(view_);
        if (handle_ != nullptr) PlatformCloseHandle(handle_);
    }
    NamedBlock(const NamedBlock&) = delete;
    NamedBlock& operator=(const NamedBlock&) = delete;

    bool ok() const { return view_ != nullptr; }
    // The 10 bytes of the slot at offset.
    std::string Slot(size_t offset) const { return view_ ? std::string(view_ + offset, 10) : "<no view>"; }
    std::string Bytes(size_t offset, size_t count) const {
        return view_ ? std::string(view_ + offset, count) : "<no view>";
    }
    void Write(size_t offset, const std::string& text) {
        std::string slot = text.substr(0, 10);
        slot.resize(10, '\0');
        if (view_ != nullptr) memcpy(view_ + offset, slot.data(), 10);
    }

private:
    PlatformHandle handle_ = nullptr;
    char* view_ = nullptr;
};

// A slot text as it stands in a block: the characters and zero bytes up to ten.
inline std::string SlotText(const std::string& text) {
    std::string slot = text.substr(0, 10);
    slot.resize(10, '\0');
    return slot;
}
