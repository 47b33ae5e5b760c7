// Looks and composition of the panel's picture.
#include "host/picture/composition.h"

#include <string.h>

#include <algorithm>

#include "font/pixel_font.h"
#include "host/loading/element_tree.h"
#include "host/picture/lcd_font.h"

namespace panel {

namespace {

constexpr uint32_t kLabelColour = 0xC8CACC;     // 0x00RRGGBB: the panel's captions, light grey
constexpr size_t kCopyBlockBytes = 256 * 1024;  // the most whole rows copied at once (see CopyRect)
constexpr uint32_t kUndrawn = 0xFF000000;       // no 0x00RRGGBB colour: a pixel nothing was drawn on
constexpr size_t kCopiesPerRow = 4;             // room for an element's runs: this many a row on average

bool FailsWithElectrics(const ElementHeader* element) {
    const FailureRecord* record = FindFailure(element->failures, kFailureKeyElectrical);
    return record != nullptr && record->action == kFailureActionNotDrawn;
}

// Copies columns [from, to) of picture row y - 1 into row y.
void CopyFromRowAbove(Framebuffer& target, int32_t y, int32_t from, int32_t to) {
    memcpy(target.Row(y) + from, target.Row(y - 1) + from, size_t(to - from) * sizeof(uint32_t));
}

// Copies rect of source into the same place of target, a picture of the same
// size. Whole rows go in blocks of up to kCopyBlockBytes: far fewer calls than
// a row at a time, yet each small enough that the C library does not stream
// it past the cache, where the elements drawn next would have to fetch it.
void CopyRect(Framebuffer& target, const Framebuffer& source, const Rect& rect) {
    const size_t row_bytes = size_t(rect.w) * sizeof(uint32_t);
    if (rect.w == target.width) {
        const int32_t rows = std::max<int32_t>(1, int32_t(kCopyBlockBytes / row_bytes));
        for (int32_t y = rect.y; y < rect.Bottom(); y += rows)
            memcpy(target.Row(y), source.Row(y), row_bytes * size_t(std::min(rows, rect.Bottom() - y)));
        return;
    }
    for (int32_t y = rect.y; y < rect.Bottom(); ++y) memcpy(target.Row(y) + rect.x, source.Row(y) + rect.x, row_bytes);
}

// Fills the first row and copies it down: a row copy is far quicker than
// storing the colour pixel by pixel.
void FillRect(Framebuffer& target, const Rect& rect, uint32_t colour) {
    const Rect area = rect.Intersect(target.Bounds());
    if (area.Empty()) return;
    std::fill_n(target.Row(area.y) + area.x, area.w, colour);
    for (int32_t y = area.y + 1; y < area.Bottom(); ++y) CopyFromRowAbove(target, y, area.x, area.Right());
}

// Writes picture columns [from, to) of one row, out being the row, from
// source, the bitmap's row whose left edge lies at picture column left: each
// source pixel covers `scale` columns and is looked up in the palette once.
void ExpandRow(uint32_t* out, const uint8_t* source, const uint32_t* palette, int32_t left, int32_t scale, int32_t from,
               int32_t to) {
    if (scale == 1) {
        for (int32_t column = from; column < to; ++column) out[column] = palette[source[column - left]];
        return;
    }
    int32_t column = from;
    for (int32_t pixel = (from - left) / scale; column < to; ++pixel) {
        const uint32_t colour = palette[source[pixel]];
        const int32_t end = std::min(to, left + (pixel + 1) * scale);
        for (; column < end; ++column) out[column] = colour;
    }
}

// Draws an image whose top-left corner is at (x, y) panel pixels, at scale,
// touching only the pixels of clip (picture pixels). Returns pixels written.
uint64_t DrawImage(Framebuffer& target, int32_t scale, const PanelImage& image, int32_t x, int32_t y, const Rect& clip,
                   bool transparent, uint32_t level) {
    const IndexedBitmap& bitmap = image.bitmap;
    // A Transparent image draws nothing above or below its rows with runs.
    const Rect drawn = transparent ? Rect{x, y + image.runs.top, bitmap.width, image.runs.bottom - image.runs.top}
                                   : Rect{x, y, bitmap.width, bitmap.height};
    const Rect area = drawn.Scaled(scale).Intersect(clip).Intersect(target.Bounds());
    if (area.Empty()) return 0;
    const uint32_t* palette = bitmap.palette;
    if (level < 255) {
        if (image.shaded_level != static_cast<int>(level)) {
            for (int i = 0; i < kPaletteEntries; ++i) image.shaded[i] = Dimmed(bitmap.palette[i], level);
            image.shaded_level = static_cast<int>(level);
        }
        palette = image.shaded;
    }
    // Rows of the picture from the same source row are alike: the first of
    // them in the area is expanded, the others copied from the row above.
    // Which source row a picture row shows is counted, not divided out.
    const int32_t left = x * scale;
    int32_t source_row = area.y / scale - y;
    int32_t rows_left = scale - area.y % scale;  // of the source row's picture rows, this one included
    uint64_t written = 0;
    for (int32_t row = area.y; row < area.Bottom(); ++row, --rows_left) {
        if (rows_left == 0) {
            ++source_row;
            rows_left = scale;
        }
        const bool repeat = row > area.y && rows_left < scale;
        const uint8_t* source = bitmap.pixels.data() + size_t(source_row) * size_t(bitmap.width);
        uint32_t* out = target.Row(row);
        if (!transparent) {
            if (repeat)
                CopyFromRowAbove(target, row, area.x, area.Right());
            else
                ExpandRow(out, source, palette, left, scale, area.x, area.Right());
            written += uint64_t(area.w);
            continue;
        }
        for (const auto& [first, last] : image.runs.Row(source_row)) {
            const int32_t from = std::max(area.x, left + first * scale);
            const int32_t to = std::min(area.Right(), left + last * scale);
            if (from >= to) continue;
            if (repeat)
                CopyFromRowAbove(target, row, from, to);
            else
                ExpandRow(out, source, palette, left, scale, from, to);
            written += uint64_t(to - from);
        }
    }
    return written;
}

// Draws element, of a gauge whose top-left corner is at (gauge_x, gauge_y)
// panel pixels, as look gives it, touching only the pixels of clip (picture
// pixels). Returns pixels written.
uint64_t DrawElement(Framebuffer& target, int32_t scale, int32_t gauge_x, int32_t gauge_y, const PanelElement& element,
                     const ElementLook& look, const Rect& clip) {
    const ElementHeader* header = element.element;
    const int32_t x = gauge_x + header->x, y = gauge_y + header->y;
    if (header->kind != kStringElement) {
        const bool transparent = (header->image_flags & kImageTransparent) != 0;
        return DrawImage(target, scale, element.images[size_t(look.image)], x, y, clip, transparent, look.level);
    }
    const auto* string = reinterpret_cast<const StringElement*>(header);
    uint64_t written = 0;
    if ((header->image_flags & kImageErase) != 0) {
        const Rect area = look.box.Scaled(scale).Intersect(clip).Intersect(target.Bounds());
        FillRect(target, area, Dimmed(FromColorRef(string->background_color), look.level));
        written += uint64_t(area.w > 0 ? area.w : 0) * uint64_t(area.h > 0 ? area.h : 0);
    }
    const LcdTextStyle style{Dimmed(FromColorRef(string->text_color), look.level),
                             Dimmed(FromColorRef(string->highlight_color), look.level), look.highlight};
    const Rect box{x, y, string->box_width, string->box_height};
    written += DrawLcdText(target, scale, box, look.box.Scaled(scale).Intersect(clip), look.text, style);
    return written;
}

// The panel's labels inside clip (picture pixels), dimmed like the panel's
// own colour: each pixel of a glyph is a square of scale × scale.
uint64_t DrawLabels(Framebuffer& target, int32_t scale, std::span<const PanelLabel> labels, const Rect& clip,
                    uint32_t level) {
    const uint32_t colour = Dimmed(kLabelColour, level);
    uint64_t written = 0;
    for (const PanelLabel& label : labels) {
        const Rect extent{label.x, label.y, PixelFontTextWidth(label.text.size()), kPixelFontHeight};
        if (extent.Scaled(scale).Intersect(clip).Empty()) continue;
        for (size_t i = 0; i < label.text.size(); ++i) {
            const uint8_t* rows = PixelFontGlyph(label.text[i]);
            if (rows == nullptr) continue;
            const int32_t left = label.x + static_cast<int32_t>(i) * kPixelFontAdvance;
            for (int32_t row = 0; row < kPixelFontHeight; ++row)
                for (int32_t column = 0; column < kPixelFontWidth; ++column) {
                    if ((rows[row] & (0x10 >> column)) == 0) continue;
                    const Rect pixel = Rect{left + column, label.y + row, 1, 1}.Scaled(scale).Intersect(clip);
                    if (pixel.Empty()) continue;
                    FillRect(target, pixel, colour);
                    written += uint64_t(pixel.w) * uint64_t(pixel.h);
                }
        }
    }
    return written;
}

// The panel's own colour and its labels in clip (picture pixels), at level.
uint64_t DrawPanel(Framebuffer& target, int32_t scale, const Rect& clip, const PanelScene& scene, uint32_t level) {
    FillRect(target, clip, Dimmed(scene.colour, level));
    return uint64_t(clip.w) * uint64_t(clip.h) + DrawLabels(target, scale, scene.labels, clip, level);
}

// Draws what lies in region (panel pixels) of the gauges' elements, gauge by
// gauge in drawing order: element e of gauge g as look_of(g, e) gives it, or
// not at all where that gives null.
template <typename LookFn>
uint64_t DrawGauges(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene, LookFn&& look_of) {
    uint64_t written = 0;
    for (size_t g = 0; g < scene.gauges.size(); ++g) {
        const PanelGauge& gauge = *scene.gauges[g];
        if (!gauge.elements_installed || gauge.rect.Intersect(region).Empty()) continue;
        for (size_t e = 0; e < gauge.elements.size(); ++e) {
            const ElementLook* look = look_of(g, e);
            if (look == nullptr || !look->visible) continue;
            const Rect part = look->box.Intersect(region);
            if (part.Empty()) continue;
            written += DrawElement(target, scale, gauge.x, gauge.y, gauge.elements[e], *look, part.Scaled(scale));
        }
    }
    return written;
}

// Paints region from the bottom up: the panel's colour and labels at level,
// then every element of every gauge as look_of(gauge, element) gives it.
template <typename LookFn>
uint64_t Compose(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene, uint32_t level,
                 LookFn&& look_of) {
    const Rect clip = region.Scaled(scale).Intersect(target.Bounds());
    if (clip.Empty()) return 0;
    auto each = [&](size_t g, size_t e) -> const ElementLook* {
        const PanelGauge& gauge = *scene.gauges[g];
        return &look_of(gauge, gauge.elements[e]);
    };
    return DrawPanel(target, scale, clip, scene, level) + DrawGauges(target, scale, region, scene, each);
}

const ElementLook& PaintedLook(const PanelGauge&, const PanelElement& element) { return element.painted; }

// The width and height of the largest box element's description allows: its
// largest image, or a readout's box.
std::pair<int32_t, int32_t> LargestBox(const PanelElement& element) {
    int32_t width = 0, height = 0;
    if (element.element->kind == kStringElement) {
        const auto* string = reinterpret_cast<const StringElement*>(element.element);
        width = std::max(string->box_width, 0);
        height = std::max(string->box_height, 0);
    } else {
        for (const PanelImage& image : element.images) {
            width = std::max(width, image.bitmap.width);
            height = std::max(height, image.bitmap.height);
        }
    }
    return {width, height};
}

}  // namespace

ElementLook LookOf(const PanelGauge& gauge, const PanelElement& element, const LookContext& context) {
    ElementLook look;
    const ElementHeader* header = element.element;
    if (!gauge.elements_installed || (context.electrical_failure && FailsWithElectrics(header))) return look;
    look.level = (header->image_flags & kImageBright) != 0 ? 255 : context.lighting_level;
    const int32_t x = gauge.x + header->x, y = gauge.y + header->y;
    Rect box;
    if (header->kind == kStringElement) {
        const auto* string = reinterpret_cast<const StringElement*>(header);
        box = Rect{x, y, string->box_width, string->box_height};
        const size_t length = string->text != nullptr ? strnlen(string->text, string->text_capacity) : 0;
        const size_t shown = std::min(length, kLookTextBytes - 1);
        if (shown > 0) memcpy(look.text, string->text, shown);
        for (const HighlightList* h = string->highlights;
             h != nullptr && (h->selection_id | h->first_char | h->last_char) != 0 &&
             h - string->highlights < ptrdiff_t(kMaxHighlightRecords);
             ++h) {
            if (!std::binary_search(context.selections.begin(), context.selections.end(), h->selection_id)) continue;
            for (int32_t c = std::max(h->first_char, 0); c <= std::min(h->last_char, 63); ++c)
                look.highlight |= uint64_t(1) << c;
        }
    } else {
        int32_t index = 0;
        if (header->kind == kIconElement)
            index = reinterpret_cast<const IconElement*>(header)->image_index;
        else if (header->kind != kStaticElement)
            return look;
        if (index < 0 || size_t(index) >= element.images.size() || !element.images[size_t(index)].loaded) return look;
        const IndexedBitmap& bitmap = element.images[size_t(index)].bitmap;
        look.image = index;
        box = Rect{x, y, bitmap.width, bitmap.height};
    }
    look.box = box.Intersect(gauge.rect).Intersect(context.panel);
    look.visible = !look.box.Empty();
    if (!look.visible) return ElementLook{};
    return look;
}

uint64_t ComposeLive(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                     const LookContext& context) {
    ElementLook current;
    return Compose(target, scale, region, scene, context.lighting_level,
                   [&](const PanelGauge& gauge, const PanelElement& element) -> const ElementLook& {
                       current = LookOf(gauge, element, context);
                       return current;
                   });
}

uint64_t ComposePainted(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                        uint32_t background_level) {
    return Compose(target, scale, region, scene, background_level, PaintedLook);
}

void StaticLayer::Forget() { scale_ = 0; }

inline StaticLayer::SpriteKey StaticLayer::KeyOf(const PanelGauge& gauge, const PanelElement& element) {
    const ElementHeader* header = element.element;
    SpriteKey key{header, gauge.x + header->x, gauge.y + header->y, header->image_flags, {}, {}};
    if (header->kind == kStringElement) {
        const auto* string = reinterpret_cast<const StringElement*>(header);
        key.colours[0] = string->background_color;
        key.colours[1] = string->text_color;
        key.colours[2] = string->highlight_color;
        key.text_box[0] = string->box_width;
        key.text_box[1] = string->box_height;
    }
    return key;
}

uint64_t StaticLayer::ComposePainted(Framebuffer& target, int32_t scale, std::span<const Rect> regions,
                                     const PanelScene& scene, uint32_t background_level) {
    Refresh(target, scale, regions, scene, background_level);
    uint64_t written = 0;
    for (const Rect& region : regions) {
        const Rect clip = region.Scaled(scale).Intersect(target.Bounds());
        if (clip.Empty()) continue;
        CopyRect(target, pixels_, clip);
        written += uint64_t(clip.w) * uint64_t(clip.h);
        written += DrawAbove(target, scale, region, scene);
    }
    return written;
}

uint64_t StaticLayer::DrawAbove(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene) {
    uint64_t written = 0;
    for (size_t g = 0; g < scene.gauges.size(); ++g) {
        const PanelGauge& gauge = *scene.gauges[g];
        if (!gauge.elements_installed || !gauge.rect.Overlaps(region)) continue;
        Sprite* const sprites = sprites_[g].data();
        const SpriteKey* const keys = keys_.data() + first_[g];
        for (const uint32_t e : above_[g]) {
            const PanelElement& element = gauge.elements[e];
            const ElementLook& look = element.painted;
            if (!look.visible || !look.box.Overlaps(region)) continue;
            const bool whole = region.Contains(look.box);
            const Rect clip = (whole ? look.box : look.box.Intersect(region)).Scaled(scale);
            Sprite& sprite = sprites[e];
            // Refresh has just looked at every element in the regions: its key is current.
            if (!sprite.kept || !(sprite.look == look) || !(sprite.key == keys[e]))
                written += DrawNew(target, scale, sprite, keys[e], gauge, element, clip);
            else if (!sprite.copies.empty())
                written += CopySprite(target, sprite, whole ? clip : look.box.Scaled(scale), clip);
        }
    }
    return written;
}

uint64_t StaticLayer::DrawNew(Framebuffer& target, int32_t scale, Sprite& sprite, const SpriteKey& key,
                              const PanelGauge& gauge, const PanelElement& element, const Rect& clip) {
    const ElementLook& look = element.painted;
    if (sprite.look == look && sprite.key == key && sprite.room_for == element.element && sprite.room_scale == scale &&
        Keep(sprite, scale, gauge, element))
        return CopySprite(target, sprite, look.box.Scaled(scale), clip);  // drawn a second time: kept
    // A new look: drawn straight, and kept only if it is drawn again.
    sprite.key = key;
    sprite.look = look;
    sprite.kept = false;
    return DrawElement(target, scale, gauge.x, gauge.y, element, look, clip);
}

uint64_t StaticLayer::CopySprite(Framebuffer& target, Sprite& sprite, const Rect& box, const Rect& clip) {
    const uint32_t* const pixels = sprite.pixels.pixels.data();
    // The box lies inside the panel: never left of or above the picture.
    if (clip == box && box.Right() <= target.width && box.Bottom() <= target.height) {
        // All of it: every run whole.
        if (sprite.stride != target.width) Aim(sprite, target.width);
        uint32_t* const out = target.Row(box.y) + box.x;
        for (const Sprite::Copy& copy : sprite.copies)
            memcpy(out + copy.to, pixels + copy.from, copy.count * sizeof(uint32_t));
        return sprite.drawn_pixels;
    }
    // A part: the runs of the rows in the area, each cut to it.
    const Rect area = box.Intersect(clip).Intersect(target.Bounds());
    if (area.Empty()) return 0;
    const int32_t left = area.x - box.x, right = area.Right() - box.x;  // the area's columns in the sprite
    uint64_t written = 0;
    for (int32_t y = area.y - box.y; y < area.Bottom() - box.y; ++y) {
        uint32_t* const row = target.Row(box.y + y) + box.x;
        const uint32_t row_from = uint32_t(y) * uint32_t(box.w);
        for (uint32_t c = sprite.row_starts[size_t(y)]; c < sprite.row_starts[size_t(y) + 1]; ++c) {
            const int32_t first = int32_t(sprite.copies[c].from - row_from);
            const int32_t from = std::max(left, first), to = std::min(right, first + int32_t(sprite.copies[c].count));
            if (from >= to) continue;
            memcpy(row + from, pixels + row_from + uint32_t(from), size_t(to - from) * sizeof(uint32_t));
            written += uint64_t(to - from);
        }
    }
    return written;
}

void StaticLayer::MakeRoom(Sprite& sprite, const PanelElement& element, int32_t scale) {
    const auto [width, height] = LargestBox(element);
    // What it held at another scale is let go; at this one it is kept, so
    // that an element that comes and goes does not allocate each time.
    if (sprite.room_scale != scale) sprite = Sprite{};
    const size_t rows = size_t(height) * size_t(scale);
    sprite.pixels.pixels.reserve(rows * size_t(width) * size_t(scale));
    sprite.copies.reserve(rows * kCopiesPerRow);
    if (sprite.row_starts.size() < rows + 1) sprite.row_starts.resize(rows + 1);
    sprite.room_for = element.element;
    sprite.room_scale = scale;
    sprite.key = SpriteKey{};
    sprite.kept = false;
}

bool StaticLayer::Keep(Sprite& sprite, int32_t scale, const PanelGauge& gauge, const PanelElement& element) {
    // Drawn alone into a picture of its box that starts out undrawn: what it
    // draws is what then holds a colour.
    const Rect& box = sprite.look.box;
    Framebuffer& pixels = sprite.pixels;
    const size_t width = size_t(box.w) * size_t(scale), height = size_t(box.h) * size_t(scale);
    if (width * height > pixels.pixels.capacity() || height + 1 > sprite.row_starts.size()) return false;
    pixels.width = static_cast<int32_t>(width);
    pixels.height = static_cast<int32_t>(height);
    pixels.pixels.assign(width * height, kUndrawn);
    ElementLook moved = sprite.look;
    moved.box = Rect{0, 0, box.w, box.h};
    DrawElement(pixels, scale, gauge.x - box.x, gauge.y - box.y, element, moved, pixels.Bounds());
    sprite.copies.clear();
    sprite.drawn_pixels = 0;
    for (size_t y = 0; y < height; ++y) {
        sprite.row_starts[y] = static_cast<uint32_t>(sprite.copies.size());
        const uint32_t* row = pixels.pixels.data() + y * width;
        for (size_t x = 0; x < width;) {
            while (x < width && row[x] == kUndrawn) ++x;
            const size_t first = x;
            while (x < width && row[x] != kUndrawn) ++x;
            if (x == first) continue;
            if (sprite.copies.size() == sprite.copies.capacity()) return false;  // more runs than it has room for
            sprite.copies.push_back({0, static_cast<uint32_t>(y * width + first), static_cast<uint32_t>(x - first)});
            sprite.drawn_pixels += x - first;
        }
    }
    sprite.row_starts[height] = static_cast<uint32_t>(sprite.copies.size());
    sprite.stride = 0;  // aimed at the first whole copy
    sprite.kept = true;
    return true;
}

void StaticLayer::Aim(Sprite& sprite, int32_t stride) {
    const uint32_t width = static_cast<uint32_t>(sprite.pixels.width);
    for (Sprite::Copy& copy : sprite.copies)
        copy.to = copy.from / width * static_cast<uint32_t>(stride) + copy.from % width;
    sprite.stride = stride;
}

void StaticLayer::Refresh(const Framebuffer& target, int32_t scale, std::span<const Rect> regions,
                          const PanelScene& scene, uint32_t level) {
    const Rect panel{0, 0, target.width / scale, target.height / scale};
    bool same = scale == scale_ && level == level_ && pixels_.width == target.width &&
                pixels_.height == target.height && counts_.size() == scene.gauges.size();
    for (size_t g = 0; same && g < scene.gauges.size(); ++g) same = counts_[g] == scene.gauges[g]->elements.size();
    if (!same) {
        // Composed in full, with every element in it as it looks now.
        scale_ = scale;
        level_ = level;
        if (pixels_.width != target.width || pixels_.height != target.height)
            pixels_.Resize(target.width, target.height);
        counts_.resize(scene.gauges.size());
        first_.resize(scene.gauges.size());
        size_t elements = 0;
        for (size_t g = 0; g < scene.gauges.size(); ++g) {
            first_[g] = elements;
            counts_[g] = scene.gauges[g]->elements.size();
            elements += counts_[g];
        }
        looks_.resize(elements);
        keys_.resize(elements);
        held_.assign(elements, 0);
        still_.assign(elements, kStillLooks);
        reaches_.resize(elements);
        // Each element as it is now; and room for the pixels of every icon
        // and readout, which may come above the layer. A static element
        // leaves the layer only for a change of failure or of its
        // description, and is drawn straight meanwhile. A gauge's sprites
        // stay when its elements go: they fit the same elements when it
        // installs again.
        above_.resize(scene.gauges.size());
        if (sprites_.size() < scene.gauges.size()) sprites_.resize(scene.gauges.size());
        for (size_t g = 0; g < scene.gauges.size(); ++g) {
            const PanelGauge& gauge = *scene.gauges[g];
            std::vector<Sprite>& sprites = sprites_[g];
            if (sprites.size() < gauge.elements.size()) sprites.resize(gauge.elements.size());
            for (size_t e = 0; e < gauge.elements.size(); ++e) {
                const PanelElement& element = gauge.elements[e];
                looks_[first_[g] + e] = element.painted;
                keys_[first_[g] + e] = KeyOf(gauge, element);
                if (element.element->kind != kStaticElement &&
                    (sprites[e].room_for != element.element || sprites[e].room_scale != scale))
                    MakeRoom(sprites[e], element, scale);
            }
        }
        Arrange(scene, panel);
        stale_.Reset(panel);
        stale_.Add(panel);
    } else {
        // Only what lies in the regions is looked at: what it shows there is
        // all that is copied from the layer now, and an element is looked at
        // again wherever it is repainted later.
        Rect bounds;
        for (const Rect& region : regions) bounds = bounds.Union(region);
        auto in_regions = [&](const Rect& box) {
            if (!box.Overlaps(bounds)) return false;
            if (regions.size() == 1) return true;
            for (const Rect& region : regions)
                if (box.Overlaps(region)) return true;
            return false;
        };
        bool arrange = false;
        for (size_t g = 0; g < scene.gauges.size(); ++g) {
            const PanelGauge& gauge = *scene.gauges[g];
            if (!in_regions(gauge.rect)) continue;
            for (size_t e = 0; e < gauge.elements.size(); ++e) {
                const size_t k = first_[g] + e;
                if (in_regions(gauge.elements[e].painted.box) || in_regions(looks_[k].box))
                    arrange |= Look(k, gauge, gauge.elements[e]);
            }
        }
        if (arrange) Arrange(scene, panel);
    }
    for (const Rect& region : stale_.rects()) {
        const Rect clip = region.Scaled(scale).Intersect(pixels_.Bounds());
        if (clip.Empty()) continue;
        DrawPanel(pixels_, scale, clip, scene, level);
        DrawGauges(pixels_, scale, region, scene, [&](size_t g, size_t e) -> const ElementLook* {
            const size_t k = first_[g] + e;
            return held_[k] != 0 ? &looks_[k] : nullptr;
        });
    }
    stale_.Clear();
}

bool StaticLayer::Look(size_t k, const PanelGauge& gauge, const PanelElement& element) {
    const SpriteKey key = KeyOf(gauge, element);
    if (element.painted == looks_[k] && key == keys_[k]) {
        // Seen once more as before: one above the layer may join it now.
        return still_[k] < kStillLooks && ++still_[k] == kStillLooks && held_[k] == 0;
    }
    still_[k] = 0;
    if (held_[k] != 0 && looks_[k].visible) stale_.Add(looks_[k].box);  // it leaves the layer
    looks_[k] = element.painted;
    keys_[k] = key;
    // One above the layer that now reaches further may cover more of what is drawn after it.
    return held_[k] != 0 || !reaches_[k].Contains(element.painted.box);
}

void StaticLayer::Arrange(const PanelScene& scene, const Rect& panel) {
    blockers_.clear();
    for (size_t g = 0; g < scene.gauges.size(); ++g) {
        const PanelGauge& gauge = *scene.gauges[g];
        above_[g].clear();
        for (size_t e = 0; e < gauge.elements.size(); ++e) {
            const size_t k = first_[g] + e;
            const PanelElement& element = gauge.elements[e];
            const Rect& box = looks_[k].box;
            const bool hold =
                still_[k] == kStillLooks && std::none_of(blockers_.begin(), blockers_.end(),
                                                         [&](const Rect& reach) { return reach.Overlaps(box); });
            if (hold != (held_[k] != 0) && looks_[k].visible) stale_.Add(box);
            held_[k] = hold ? 1 : 0;
            if (hold) continue;
            // Above the layer: whatever it comes to show may cover what is
            // drawn after it, which must then stay above the layer too.
            const ElementHeader* header = element.element;
            const auto [width, height] = LargestBox(element);
            reaches_[k] =
                Rect{gauge.x + header->x, gauge.y + header->y, width, height}.Intersect(gauge.rect).Intersect(panel);
            blockers_.push_back(reaches_[k]);
            above_[g].push_back(static_cast<uint32_t>(e));
        }
    }
}

}  // namespace panel
