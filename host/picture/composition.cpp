// Looks and composition of the panel's picture.
#include "host/picture/composition.h"

#include <string.h>

#include <algorithm>

#include "font/pixel_font.h"
#include "host/loading/element_tree.h"
#include "host/picture/lcd_font.h"

namespace panel {

namespace {

constexpr uint32_t kLabelColour = 0xC8CACC;  // 0x00RRGGBB: the panel's captions, light grey

bool FailsWithElectrics(const ElementHeader* element) {
    const FailureRecord* record = FindFailure(element->failures, kFailureKeyElectrical);
    return record != nullptr && record->action == kFailureActionNotDrawn;
}

// Copies columns [from, to) of picture row y - 1 into row y.
void CopyFromRowAbove(Framebuffer& target, int32_t y, int32_t from, int32_t to) {
    memcpy(target.Row(y) + from, target.Row(y - 1) + from, size_t(to - from) * sizeof(uint32_t));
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
// touching only the pixels of clip (picture pixels).
void DrawImage(Framebuffer& target, int32_t scale, const PanelImage& image, int32_t x, int32_t y, const Rect& clip,
               bool transparent, uint32_t level) {
    const IndexedBitmap& bitmap = image.bitmap;
    // A Transparent image draws nothing above or below its rows with runs.
    const Rect drawn = transparent ? Rect{x, y + image.runs.top, bitmap.width, image.runs.bottom - image.runs.top}
                                   : Rect{x, y, bitmap.width, bitmap.height};
    const Rect area = drawn.Scaled(scale).Intersect(clip).Intersect(target.Bounds());
    if (area.Empty()) return;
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
        }
    }
}

// Draws element, of a gauge whose top-left corner is at (gauge_x, gauge_y)
// panel pixels, as look gives it, touching only the pixels of clip (picture
// pixels).
void DrawElement(Framebuffer& target, int32_t scale, int32_t gauge_x, int32_t gauge_y, const DrawnElement& element,
                 const ElementLook& look, const Rect& clip) {
    const ElementHeader* header = element.element;
    const int32_t x = gauge_x + header->x, y = gauge_y + header->y;
    if (header->kind != kStringElement) {
        const bool transparent = (header->image_flags & kImageTransparent) != 0;
        DrawImage(target, scale, element.images[size_t(look.image)], x, y, clip, transparent, look.level);
        return;
    }
    const auto* string = reinterpret_cast<const StringElement*>(header);
    if ((header->image_flags & kImageErase) != 0) {
        const Rect area = look.box.Scaled(scale).Intersect(clip).Intersect(target.Bounds());
        FillRect(target, area, Dimmed(FromColorRef(string->background_color), look.level));
    }
    const LcdTextStyle style{Dimmed(FromColorRef(string->text_color), look.level),
                             Dimmed(FromColorRef(string->highlight_color), look.level), look.highlight};
    const Rect box{x, y, string->box_width, string->box_height};
    DrawLcdText(target, scale, box, look.box.Scaled(scale).Intersect(clip), look.text, style);
}

// The panel's labels inside clip (picture pixels), dimmed like the panel's
// own colour: each pixel of a glyph is a square of scale × scale.
void DrawLabels(Framebuffer& target, int32_t scale, std::span<const PanelLabel> labels, const Rect& clip,
                uint32_t level) {
    const uint32_t colour = Dimmed(kLabelColour, level);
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
                }
        }
    }
}

// The panel's own colour and its labels in clip (picture pixels), at level.
void DrawPanel(Framebuffer& target, int32_t scale, const Rect& clip, const PanelScene& scene, uint32_t level) {
    FillRect(target, clip, Dimmed(scene.colour, level));
    DrawLabels(target, scale, scene.labels, clip, level);
}

// Paints region from the bottom up: the panel's colour and labels at level,
// then every element of every gauge, gauge by gauge in drawing order, as
// look_of(gauge, element) gives it.
template <typename LookFn>
void Compose(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene, uint32_t level,
             LookFn&& look_of) {
    const Rect clip = region.Scaled(scale).Intersect(target.Bounds());
    if (clip.Empty()) return;
    DrawPanel(target, scale, clip, scene, level);
    for (const DrawnGauge* gauge : scene.gauges) {
        if (!gauge->elements_installed || gauge->rect.Intersect(region).Empty()) continue;
        for (const DrawnElement& element : gauge->elements) {
            const ElementLook& look = look_of(*gauge, element);
            if (!look.visible) continue;
            const Rect part = look.box.Intersect(region);
            if (part.Empty()) continue;
            DrawElement(target, scale, gauge->x, gauge->y, element, look, part.Scaled(scale));
        }
    }
}

const ElementLook& PaintedLook(const DrawnGauge&, const DrawnElement& element) { return element.painted; }

}  // namespace

ElementLook LookOf(const DrawnGauge& gauge, const DrawnElement& element, const LookContext& context) {
    ElementLook look;
    const ElementHeader* header = element.element;
    if (!gauge.elements_installed || (context.host.electrical_failure && FailsWithElectrics(header))) return look;
    look.level = (header->image_flags & kImageBright) != 0 ? 255 : context.host.lighting_level;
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
            if (!std::binary_search(context.host.selections.begin(), context.host.selections.end(), h->selection_id))
                continue;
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

void ComposeLive(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                 const LookContext& context) {
    ElementLook current;
    Compose(target, scale, region, scene, context.host.lighting_level,
            [&](const DrawnGauge& gauge, const DrawnElement& element) -> const ElementLook& {
                current = LookOf(gauge, element, context);
                return current;
            });
}

void ComposePainted(Framebuffer& target, int32_t scale, const Rect& region, const PanelScene& scene,
                    uint32_t background_level) {
    Compose(target, scale, region, scene, background_level, PaintedLook);
}

}  // namespace panel
