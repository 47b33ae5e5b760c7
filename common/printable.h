// Input quoted in a message, made safe to print: a file's bytes, a path or an
// argument shown on a terminal must not act on it.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace panel {

// text with every control byte (0x00 to 0x1F and 0x7F) and every byte from
// 0x80 up written as \xNN (upper-case hexadecimal). Other bytes, the backslash
// too, stay as they are, so that paths read as they are written; printable
// text comes back unchanged, so applying it twice does no harm.
std::string Printable(std::string_view text);

// value as "0x" and upper-case hexadecimal digits, as event ids are written.
std::string HexNumber(uint64_t value);

}  // namespace panel
