// Fuzzes the slot reading rules and the bounded slot write. The slot lives in
// a heap block of exactly ten bytes, so any read or write past the tenth byte
// is caught by AddressSanitizer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "frame/slot_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes 0-9: the slot; byte 10: the position; bytes 11-14: a value to write.
    auto slot = std::make_unique<PassDataSlot>();
    memcpy(slot->text, data, size < kSlotSize ? size : kSlotSize);
    size_t position = size > kSlotSize ? data[kSlotSize] % (kSlotSize + 1) : 0;
    int32_t value = 0;
    if (size >= kSlotSize + 5) memcpy(&value, data + kSlotSize + 1, sizeof value);

    int32_t decimal = ReadSlotDecimal(*slot, position);
    uint32_t hexadecimal = 0;
    bool found = ReadSlotHexadecimal(*slot, position, &hexadecimal);

    static const char* const kFormats[] = {"%d", "%02X", "%03d"};
    const char* format = kFormats[static_cast<uint32_t>(value) % 3];
    if (WriteSlotValue(*slot, position, format, value)) {
        // Whatever fitted whole must read back as the value written.
        if (strchr(format, 'X') != nullptr) {
            uint32_t back = 0;
            if (!ReadSlotHexadecimal(*slot, position, &back) || back != static_cast<uint32_t>(value)) __builtin_trap();
        } else if (ReadSlotDecimal(*slot, position) != value) {
            __builtin_trap();
        }
    }
    (void)decimal;
    (void)found;
    return 0;
}
