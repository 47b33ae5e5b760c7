// Layout look-ups, lazily encoded snapshot frames and slot texts.
#include "web/panel_state.h"

#include <string.h>

#include <algorithm>

#include "frame/slot_display.h"
#include "web/png_encode.h"

namespace web {

// Returns the index of the first gauge with that name, or -1 when there is none.
int PanelLayout::FindGauge(const std::string& name) const {
    for (size_t i = 0; i < gauges.size(); ++i)
        if (gauges[i].name == name) return static_cast<int>(i);
    return -1;
}

// Gives null when no frame was made at this scale; otherwise the PNG is encoded on the first call
// for the scale and the same shared string is returned to every later caller.
std::shared_ptr<const std::string> Snapshot::Png(int32_t scale) const {
    auto frame = frames.find(scale);
    if (frame == frames.end()) return nullptr;
    std::lock_guard<std::mutex> lock(png_mutex_);
    auto& png = png_[scale];
    if (!png) png = std::make_shared<const std::string>(EncodePng(*frame->second));
    return png;
}

// Finds the smallest box holding every pixel that differs; a size mismatch gives the whole new
// image, and identical images give an empty box.
Box ChangedBox(const RgbaImage& before, const RgbaImage& after) {
    if (before.width != after.width || before.height != after.height || before.pixels.size() != after.pixels.size())
        return {0, 0, after.width, after.height};
    const size_t stride = static_cast<size_t>(after.width) * 4;
    int32_t top = -1;
    int32_t bottom = -1;
    int32_t left = after.width;
    int32_t right = -1;
    for (int32_t y = 0; y < after.height; ++y) {
        const uint8_t* a = before.pixels.data() + stride * static_cast<size_t>(y);
        const uint8_t* b = after.pixels.data() + stride * static_cast<size_t>(y);
        if (memcmp(a, b, stride) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int32_t x = 0;
        while (x < left && memcmp(a + x * 4, b + x * 4, 4) == 0) ++x;
        left = std::min(left, x);
        x = after.width - 1;
        while (x > right && memcmp(a + x * 4, b + x * 4, 4) == 0) --x;
        right = std::max(right, x);
    }
    // top stays -1 only when every row matched.
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The box must lie within the image, since each of its rows is copied without a bounds check.
RgbaImage Crop(const RgbaImage& image, const Box& box) {
    RgbaImage part;
    part.width = box.width;
    part.height = box.height;
    part.pixels.resize(static_cast<size_t>(box.width) * static_cast<size_t>(box.height) * 4);
    const size_t stride = static_cast<size_t>(image.width) * 4;
    const size_t row = static_cast<size_t>(box.width) * 4;
    for (int32_t y = 0; y < box.height; ++y)
        memcpy(part.pixels.data() + row * static_cast<size_t>(y),
               image.pixels.data() + stride * static_cast<size_t>(box.y + y) + static_cast<size_t>(box.x) * 4, row);
    return part;
}

// An offset at or past the block's end gives an empty text; otherwise the bytes from offset to the
// block's end are shown.
std::string SlotText(const std::vector<uint8_t>& block, uint32_t offset) {
    if (offset >= block.size()) return {};
    char text[kShownSlotTextSize];
    ShowSlotText(block.data() + offset, block.size() - offset, text);
    return text;
}

}  // namespace web
