// Reads back a QR code printed as terminal text (web/reach.h: two modules a
// character, ink dark): draws it as a PNG and decodes that with zbarimg
// (zbar-tools), as a tablet's camera would read the screen.
#pragma once

#include <string>
#include <vector>

namespace panel::testing_support {

// Whether zbarimg is installed (scripts/packages/test-only.txt lists zbar-tools).
bool HaveQrDecoder();

// The text the code holds; "" when it does not decode. Lines may carry the
// terminal colour sequences around the code.
std::string DecodeTerminalQr(const std::vector<std::string>& lines);

}  // namespace panel::testing_support
