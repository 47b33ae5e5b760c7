// Layout look-ups, lazily encoded snapshot frames and slot texts.
#include "web/panel_state.h"

#include <stdio.h>

#include "web/png_encode.h"

namespace web {

int PanelLayout::FindGauge(const std::string& name) const {
    for (size_t i = 0; i < gauges.size(); ++i)
        if (gauges[i].name == name) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const std::string> Snapshot::Png(int32_t scale) const {
    auto frame = frames.find(scale);
    if (frame == frames.end()) return nullptr;
    std::lock_guard<std::mutex> lock(png_mutex_);
    auto& png = png_[scale];
    if (!png) png = std::make_shared<const std::string>(EncodePng(*frame->second));
    return png;
}

std::string SlotText(const std::vector<uint8_t>& block, uint32_t offset) {
    constexpr size_t kSlotBytes = 10;
    std::string text;
    for (size_t i = offset; i < block.size() && i < offset + kSlotBytes; ++i) {
        uint8_t byte = block[i];
        if (byte == 0) break;
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

}  // namespace web
