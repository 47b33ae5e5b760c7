// Escaping of quoted input.
#include "host/printable.h"

namespace panel {

// Keeps bytes 0x20 to 0x7E as they are and writes every other byte as \x with two uppercase hex
// digits, so a tab becomes \x09.
std::string Printable(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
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

}  // namespace panel
