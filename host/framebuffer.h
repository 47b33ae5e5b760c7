// The panel's picture: 0x00RRGGBB pixels, rows top-down; and the rectangles
// the renderer works with (half-open: x <= px < x + w).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    // Any width or height of 0 or less makes a rectangle empty, whatever x and y hold; Intersect
    // returns the all-zero Rect{} when there is no overlap.
    bool Empty() const { return w <= 0 || h <= 0; }
    int32_t Right() const { return x + w; }
    int32_t Bottom() const { return y + h; }
    bool operator==(const Rect&) const = default;

    Rect Intersect(const Rect& other) const {
        int32_t left = std::max(x, other.x), top = std::max(y, other.y);
        int32_t right = std::min(Right(), other.Right()), bottom = std::min(Bottom(), other.Bottom());
        // Because the ends are exclusive, rectangles that only share an edge give the empty
        // Rect{}: {0,0,10,10} with {5,5,10,10} gives {5,5,5,5}, but with {10,0,5,5} it gives
        // Rect{}.
        return right > left && bottom > top ? Rect{left, top, right - left, bottom - top} : Rect{};
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect Union(const Rect& other) const {
        if (Empty()) return other;
        if (other.Empty()) return *this;
        int32_t left = std::min(x, other.x), top = std::min(y, other.y);
        int32_t right = std::max(Right(), other.Right()), bottom = std::max(Bottom(), other.Bottom());
        return {left, top, right - left, bottom - top};
    }
    // Unlike Intersect, this counts rectangles that only share an edge or a corner, since the
    // comparisons are <=: {0,0,10,10} and {10,0,5,5} touch. An empty rectangle touches nothing.
    bool Touches(const Rect& other) const {
        return !Empty() && !other.Empty() && x <= other.Right() && other.x <= Right() && y <= other.Bottom() &&
               other.y <= Bottom();
    }
    // Origin and size are scaled alike, so {3,4,5,6} at scale 2 is {6,8,10,12}; there is no
    // overflow check.
    Rect Scaled(int32_t scale) const { return {x * scale, y * scale, w * scale, h * scale}; }
};

struct Framebuffer {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    void Resize(int32_t new_width, int32_t new_height) {
        width = new_width;
        height = new_height;
        // Old contents are discarded and every pixel is set to 0; the size is multiplied in size_t
        // so that large sides do not overflow int32_t.
        pixels.assign(size_t(width) * size_t(height), 0);
    }
    Rect Bounds() const { return {0, 0, width, height}; }
    // No bounds check: y must lie in [0, height).
    uint32_t* Row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* Row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
    uint32_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
};

// A colour dimmed to level/255 of its brightness, rounded.
inline uint32_t Dimmed(uint32_t rgb, uint32_t level) {
    if (level >= 255) return rgb;
    // Adding 127 before dividing rounds to nearest: a channel of 200 at level 128 gives (25600 +
    // 127) / 255 = 100; level 0 gives black.
    auto channel = [level](uint32_t value) { return (value * level + 127) / 255; };
    return channel(rgb >> 16 & 0xFF) << 16 | channel(rgb >> 8 & 0xFF) << 8 | channel(rgb & 0xFF);
}

// A Windows colour value 0x00BBGGRR as 0x00RRGGBB.
inline uint32_t FromColorRef(uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); }
