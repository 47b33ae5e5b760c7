// A rectangle of pixels, half-open: it covers x <= px < x + w and
// y <= py < y + h. Empty when either side is 0 or less.
#pragma once

#include <stdint.h>

#include <algorithm>

namespace panel {

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    int32_t Right() const { return x + w; }
    int32_t Bottom() const { return y + h; }
    bool Contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && int64_t(px) - x < w && int64_t(py) - y < h;
    }
    bool operator==(const Rect&) const = default;

    Rect Intersect(const Rect& other) const {
        int32_t left = std::max(x, other.x), top = std::max(y, other.y);
        int32_t right = std::min(Right(), other.Right()), bottom = std::min(Bottom(), other.Bottom());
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
    // Whether every pixel of other is one of this one's (an empty other is in any).
    bool Contains(const Rect& other) const {
        return other.Empty() ||
               (x <= other.x && y <= other.y && other.Right() <= Right() && other.Bottom() <= Bottom());
    }
    // Whether the two share a pixel: !Intersect(other).Empty(), without making the intersection.
    bool Overlaps(const Rect& other) const {
        return x < other.Right() && other.x < Right() && y < other.Bottom() && other.y < Bottom() && !Empty() &&
               !other.Empty();
    }
    bool Touches(const Rect& other) const {
        return !Empty() && !other.Empty() && x <= other.Right() && other.x <= Right() && y <= other.Bottom() &&
               other.y <= Bottom();
    }
    Rect Scaled(int32_t scale) const { return {x * scale, y * scale, w * scale, h * scale}; }
};

}  // namespace panel
