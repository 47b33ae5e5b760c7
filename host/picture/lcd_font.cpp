// The seven-segment readout font.
//
// A digit cell is H high (three quarters of the box height), 7/12 H wide,
// with segments T = H/6 thick and pointed at both ends; cells are T apart.
// Every size is rounded to whole output pixels first, so a 16-pixel box
// gives 7 x 12 digits with 2-pixel segments at scale 1 and exact multiples
// of that at higher scales. Pixels are set by testing their centres against
// the segment shapes (no blending): the edges stay crisp.
#include "host/picture/lcd_font.h"

#include <math.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/picture/row_runs.h"

namespace panel {

namespace {

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
enum : uint8_t {
    kA = 1,
    kB = 2,
    kC = 4,
    kD = 8,
    kE = 16,
    kF = 32,
    kG = 64
};

struct Glyph {
    char c;
    uint8_t segments;
};

// clang-format off
constexpr Glyph kGlyphs[] = {
    {'0', kA | kB | kC | kD | kE | kF},     {'1', kB | kC},
    {'2', kA | kB | kD | kE | kG},          {'3', kA | kB | kC | kD | kG},
    {'4', kB | kC | kF | kG},               {'5', kA | kC | kD | kF | kG},
    {'6', kA | kC | kD | kE | kF | kG},     {'7', kA | kB | kC},
    {'8', kA | kB | kC | kD | kE | kF | kG}, {'9', kA | kB | kC | kD | kF | kG},
    {'-', kG},                              {'_', kD},
    {'A', kA | kB | kC | kE | kF | kG},     {'B', kC | kD | kE | kF | kG},
    {'C', kA | kD | kE | kF},               {'D', kB | kC | kD | kE | kG},
    {'E', kA | kD | kE | kF | kG},          {'F', kA | kE | kF | kG},
    {'H', kB | kC | kE | kF | kG},          {'L', kD | kE | kF},
    {'N', kC | kE | kG},                    {'O', kC | kD | kE | kG},
    {'P', kA | kB | kE | kF | kG},          {'R', kE | kG},
    {'T', kD | kE | kF | kG},               {'U', kB | kC | kD | kE | kF},
};
// clang-format on

constexpr double kSlant = 0.08;  // rightward lean of the top against the bottom, per unit of height

uint8_t SegmentsOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == c) return glyph.segments;
    return 0;
}

// Output-pixel metrics for one box height at one scale.
struct Metrics {
    int32_t height;  // H
    int32_t stroke;  // T
    int32_t width;   // digit cell width
    int32_t lean;    // extra width the slant adds
};

Metrics MetricsFor(int32_t box_height, int32_t scale) {
    Metrics m{};
    m.height = static_cast<int32_t>(lround(0.75 * box_height * scale));
    if (m.height < 1) m.height = 1;
    m.stroke = static_cast<int32_t>(lround(m.height / 6.0));
    if (m.stroke < 1) m.stroke = 1;
    m.width = static_cast<int32_t>(lround(m.height * 7.0 / 12.0));
    m.lean = static_cast<int32_t>(ceil(m.height * kSlant));
    return m;
}

bool Narrow(char c) { return c == '.' || c == ':'; }

int32_t Advance(char c, const Metrics& m) { return Narrow(c) ? m.stroke : m.width; }

int64_t TextWidth(std::string_view text, const Metrics& m) {
    int64_t width = 0;
    for (char c : text) width += Advance(c, m) + m.stroke;
    return text.empty() ? 0 : width - m.stroke;
}

bool InHorizontal(double u, double v, double yc, double x0, double x1, double half) {
    double dv = fabs(v - yc);
    return dv <= half && u >= x0 + dv && u <= x1 - dv;
}

bool InVertical(double u, double v, double xc, double y0, double y1, double half) {
    double du = fabs(u - xc);
    return du <= half && v >= y0 + du && v <= y1 - du;
}

// Whether the point (u, v), in output pixels from the cell's top-left corner
// before the slant, lies on the character.
bool OnCharacter(char c, double u, double v, const Metrics& m) {
    const double t = m.stroke, half = t / 2.0, gap = t * 0.15;
    const double w = m.width, h = m.height, middle = h / 2.0;
    if (c == '.') return u >= 0 && u <= t && v >= h - t && v <= h;
    if (c == ':')
        return u >= 0 && u <= t &&
               ((v >= h * 0.3 - half && v <= h * 0.3 + half) || (v >= h * 0.7 - half && v <= h * 0.7 + half));
    const uint8_t s = SegmentsOf(c);
    if (s == 0) return false;
    const double left = half, right = w - half;
    return ((s & kA) && InHorizontal(u, v, half, left + gap, right - gap, half)) ||
           ((s & kG) && InHorizontal(u, v, middle, left + gap, right - gap, half)) ||
           ((s & kD) && InHorizontal(u, v, h - half, left + gap, right - gap, half)) ||
           ((s & kF) && InVertical(u, v, left, half + gap, middle - gap, half)) ||
           ((s & kB) && InVertical(u, v, right, half + gap, middle - gap, half)) ||
           ((s & kE) && InVertical(u, v, left, middle + gap, h - half - gap, half)) ||
           ((s & kC) && InVertical(u, v, right, middle + gap, h - half - gap, half));
}

int64_t FloorHalf(int64_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

constexpr int kGlyphCodes = 128;      // characters past 127 have no shape: blank cells
constexpr size_t kMaxGlyphSets = 16;  // cell heights remembered at once per thread

// Every character at one cell height: for each, the runs of the pixels it
// lights in its cell (rows from the cell's top, columns from its left edge,
// slant applied), found by testing every pixel's centre. A blank character
// has no runs. All are found at once, so that the set never grows after its
// first use.
struct GlyphSet {
    explicit GlyphSet(const Metrics& m) : height(m.height) {
        for (int code = 0; code < kGlyphCodes; ++code) {
            const char c = static_cast<char>(code);
            if (!Narrow(c) && SegmentsOf(c) == 0) continue;
            glyphs[code].Find(Advance(c, m) + m.lean, m.height, [&](int32_t x, int32_t y) {
                const double v = static_cast<double>(y) + 0.5;
                // The slant moves whole rows by whole pixels, so edges stay clean.
                const double shift = std::round((m.height - v) * kSlant);
                return OnCharacter(c, static_cast<double>(x) + 0.5 - shift, v, m);
            });
        }
    }

    int32_t height;
    RowRuns glyphs[kGlyphCodes];
};

// This thread's characters at the height of m, found at the first use of the height.
const GlyphSet& GlyphsFor(const Metrics& m) {
    thread_local std::vector<std::unique_ptr<GlyphSet>> sets;
    for (const auto& known : sets)
        if (known->height == m.height) return *known;
    if (sets.size() == kMaxGlyphSets) sets.clear();
    return *sets.emplace_back(std::make_unique<GlyphSet>(m));
}

}  // namespace

double LcdTextWidth(std::string_view text, int32_t box_height) {
    return static_cast<double>(TextWidth(text, MetricsFor(box_height, 1)));
}

void DrawLcdText(Framebuffer& target, int32_t scale, const Rect& box, const Rect& clip, std::string_view text,
                 const LcdTextStyle& style) {
    const Rect area = box.Scaled(scale).Intersect(clip).Intersect(target.Bounds());
    if (area.Empty() || text.empty()) return;
    const Metrics m = MetricsFor(box.h, scale);
    const GlyphSet& glyphs = GlyphsFor(m);
    const int64_t box_x = int64_t(box.x) * scale, box_y = int64_t(box.y) * scale;
    const int64_t top = box_y + FloorHalf(int64_t(box.h) * scale - m.height);
    int64_t pen = box_x + FloorHalf(int64_t(box.w) * scale - TextWidth(text, m) - m.lean);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const int32_t advance = Advance(c, m);
        const int64_t left = pen;
        pen += advance + m.stroke;
        if (left >= area.Right()) break;
        if (left + advance + m.lean <= area.x) continue;
        if (static_cast<unsigned char>(c) >= kGlyphCodes) continue;
        const RowRuns& glyph = glyphs.glyphs[static_cast<unsigned char>(c)];
        if (glyph.runs.empty()) continue;
        const uint32_t colour = i < 64 && (style.highlight_mask >> i & 1) ? style.highlight_colour : style.colour;
        const int64_t y0 = std::max<int64_t>(top, area.y), y1 = std::min<int64_t>(top + m.height, area.Bottom());
        for (int64_t y = y0; y < y1; ++y) {
            uint32_t* row = target.Row(static_cast<int32_t>(y));
            for (const auto& [first, last] : glyph.Row(static_cast<int32_t>(y - top))) {
                const int64_t from = std::max<int64_t>(left + first, area.x);
                const int64_t to = std::min<int64_t>(left + last, area.Right());
                if (from >= to) continue;
                std::fill(row + from, row + to, colour);
            }
        }
    }
}

}  // namespace panel
