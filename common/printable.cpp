// Escaping of quoted input.
#include "common/printable.h"

#include <stdio.h>

namespace panel {

std::string Printable(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Exact when every byte is printable; each escaped byte adds three characters, so "a\n" (2
    // bytes) comes back as "a\x0A" (5).
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

std::string HexNumber(uint64_t value) {
    char text[24];
    // The longest result is "0x", 16 digits and the NUL, 19 bytes, so 24 never truncates.
    snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace panel
