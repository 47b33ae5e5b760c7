// The panel's picture: 0x00RRGGBB pixels, rows top-down, and its colours.
#pragma once

#include <stdint.h>

#include <vector>

#include "host/picture/rect.h"

namespace panel {

struct Framebuffer {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    void Resize(int32_t new_width, int32_t new_height) {
        width = new_width;
        height = new_height;
        pixels.assign(size_t(width) * size_t(height), 0);
    }
    Rect Bounds() const { return {0, 0, width, height}; }
    uint32_t* Row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* Row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
    uint32_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
};

// A colour dimmed to level/255 of its brightness, rounded.
inline uint32_t Dimmed(uint32_t rgb, uint32_t level) {
    if (level >= 255) return rgb;
    auto channel = [level](uint32_t value) { return (value * level + 127) / 255; };
    return channel(rgb >> 16 & 0xFF) << 16 | channel(rgb >> 8 & 0xFF) << 8 | channel(rgb & 0xFF);
}

// A Windows colour value 0x00BBGGRR as 0x00RRGGBB.
inline uint32_t FromColorRef(uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); }

}  // namespace panel
