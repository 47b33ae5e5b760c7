// The seven-segment readout font: distinct digits, centred and clipped to the
// box, per-character highlight, and only the given colours (crisp edges).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/picture/lcd_font.h"

namespace panel {
namespace {

// The paper colour differs from both inks, so any pixel that is not kPaper was drawn; Mask, Ink
// and the colour checks rely on this.
constexpr uint32_t kText = 0xFFFFFF, kHighlight = 0xFFFF00, kPaper = 0x102030;

// Draws text in a 30 x 16 box at (5, 4) of a 40 x 24 picture at scale.
Framebuffer Draw(const std::string& text, int32_t scale = 1, uint64_t highlight = 0, Rect box = {5, 4, 30, 16}) {
    Framebuffer picture;
    picture.Resize(40 * scale, 24 * scale);
    std::fill(picture.pixels.begin(), picture.pixels.end(), kPaper);
    // The clip is the whole scaled picture, so only the box limits the text. The box stays in
    // unscaled units, which DrawLcdText multiplies by scale, as the clipped test below shows by
    // scaling only the clip.
    DrawLcdText(picture, scale, box, picture.Bounds(), text, LcdTextStyle{kText, kHighlight, highlight});
    return picture;
}

// Mask keeps lit or unlit and drops colour, so digits are compared by shape alone.
std::vector<bool> Mask(const Framebuffer& picture) {
    std::vector<bool> mask;
    for (uint32_t pixel : picture.pixels) mask.push_back(pixel != kPaper);
    return mask;
}

// The lit pixels' bounding box.
Rect Ink(const Framebuffer& picture) {
    Rect ink;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            if (picture.At(x, y) != kPaper) ink = ink.Union(Rect{x, y, 1, 1});
    return ink;
}

TEST(LcdFontTest, DigitsAreDistinctAndEightHoldsEveryOther) {
    std::vector<std::vector<bool>> masks;
    for (char digit = '0'; digit <= '9'; ++digit) masks.push_back(Mask(Draw(std::string(1, digit))));
    for (size_t a = 0; a < masks.size(); ++a)
        for (size_t b = a + 1; b < masks.size(); ++b) EXPECT_NE(masks[a], masks[b]) << a << " and " << b;
    // Eight lights every segment, so any pixel lit in another digit must be lit in 8 as well.
    for (size_t d = 0; d < masks.size(); ++d)
        for (size_t i = 0; i < masks[d].size(); ++i)
            if (masks[d][i]) {
                EXPECT_TRUE(masks[8][i]) << "digit " << d << " pixel " << i;
            }
}

TEST(LcdFontTest, TextIsCentredInTheBox) {
    // Symmetric texts: a "1", say, lights only the right side of its cell.
    for (const std::string text : {"8", "08", "888", "0000"}) {
        const Rect ink = Ink(Draw(text));
        ASSERT_FALSE(ink.Empty()) << text;
        // The box spans x 5 to 35 and y 4 to 20, so the margins are ink.x - 5 against 35 -
        // ink.Right(), and ink.y - 4 against 20 - ink.Bottom(). Up to 2 and 1 pixels of imbalance
        // are allowed for rounding.
        EXPECT_LE(std::abs((ink.x - 5) - (35 - ink.Right())), 2) << text << ": left and right margins";
        EXPECT_LE(std::abs((ink.y - 4) - (20 - ink.Bottom())), 1) << text << ": top and bottom margins";
    }
}

TEST(LcdFontTest, NothingIsDrawnOutsideTheBoxOrTheClip) {
    const Rect box{5, 4, 30, 16};
    // Ten eights are wider than the 30-pixel box, so the centred text overflows both sides and its
    // ink must start at x 5 and end at x 35.
    const Framebuffer wide = Draw("8888888888", 1, 0, box);
    const Rect ink = Ink(wide);
    EXPECT_EQ(ink.Intersect(box), ink);
    EXPECT_EQ(ink.x, box.x) << "the long text fills the box and is cut at its edges";
    EXPECT_EQ(ink.Right(), box.Right());

    Framebuffer clipped;
    clipped.Resize(40, 24);
    std::fill(clipped.pixels.begin(), clipped.pixels.end(), kPaper);
    // This clip ends at x 20, in the middle of the box, so the ink of "888" must stop there even
    // though the box goes on to 35.
    const Rect clip{0, 0, 20, 24};
    DrawLcdText(clipped, 1, box, clip, "888", LcdTextStyle{kText, kHighlight, 0});
    EXPECT_LE(Ink(clipped).Right(), clip.Right());
}

TEST(LcdFontTest, ClippedTextIsTheWholeTextCutAtTheClip) {
    // Clips that cut through characters, their rows and their slanted edges.
    const Rect clips[] = {{0, 0, 20, 24}, {13, 9, 7, 5}, {21, 0, 3, 24}, {0, 11, 40, 1}, {6, 5, 1, 13}};
    for (int32_t scale : {1, 2, 3}) {
        const Framebuffer whole = Draw("12:4.-7", scale);
        for (const Rect& clip : clips) {
            const Rect cut = clip.Scaled(scale);
            Framebuffer clipped;
            clipped.Resize(whole.width, whole.height);
            std::fill(clipped.pixels.begin(), clipped.pixels.end(), kPaper);
            DrawLcdText(clipped, scale, {5, 4, 30, 16}, cut, "12:4.-7", LcdTextStyle{kText, kHighlight, 0});
            // Pixel for pixel, the clipped drawing must equal the unclipped one inside the clip
            // and be paper outside it.
            for (int32_t y = 0; y < whole.height; ++y)
                for (int32_t x = 0; x < whole.width; ++x)
                    ASSERT_EQ(clipped.At(x, y), cut.Contains(x, y) ? whole.At(x, y) : kPaper)
                        << "scale " << scale << ", clip " << clip.x << "," << clip.y << " " << clip.w << "x" << clip.h
                        << ", at " << x << "," << y;
        }
    }
}

TEST(LcdFontTest, HighlightedCharactersTakeTheHighlightColour) {
    for (int32_t scale : {1, 3}) {
        // The mask 0b010 sets bit 1, which must highlight only the middle of the three characters.
        const Framebuffer picture = Draw("888", scale, 0b010);
        int32_t first = INT32_MAX, last = INT32_MIN;
        size_t lit = 0, highlighted = 0;
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                const uint32_t pixel = picture.At(x, y);
                lit += pixel != kPaper;
                if (pixel != kHighlight) continue;
                ++highlighted;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        // Three identical characters light equal pixel counts, so the highlighted pixels must be
        // exactly a third of all lit pixels.
        EXPECT_EQ(highlighted * 3, lit) << "one of three equal characters, at scale " << scale;
        // No text-coloured pixel may fall in the highlighted character's columns, so the highlight
        // covers all of that character and the others stay outside its span.
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = first; x <= last; ++x)
                EXPECT_NE(picture.At(x, y), kText) << "the middle character only, at " << x << "," << y;
    }
}

TEST(LcdFontTest, LargerScalesKeepTheShapeWithCrispEdges) {
    const Rect small = Ink(Draw("0", 1)), large = Ink(Draw("0", 4));
    // At scale 4 the ink box must be about four times the scale-1 size, within 4 pixels.
    EXPECT_NEAR(large.w, small.w * 4, 4);
    EXPECT_NEAR(large.h, small.h * 4, 4);
    std::set<uint32_t> colours;
    // Every pixel must be exactly paper or text colour: scaling must not blend the edges into
    // in-between colours.
    const Framebuffer picture = Draw("0123456789", 4, 0, Rect{0, 0, 40, 24});
    for (uint32_t pixel : picture.pixels) colours.insert(pixel);
    EXPECT_EQ(colours, (std::set<uint32_t>{kPaper, kText})) << "no blended edge colours";
}

TEST(LcdFontTest, EmptyTextAndEmptyBoxDrawNothing) {
    // Empty text and a box of zero width must both leave the picture all paper, so the ink box
    // stays the default Rect.
    EXPECT_EQ(Ink(Draw("")), Rect{});
    EXPECT_EQ(Ink(Draw("8", 1, 0, Rect{5, 4, 0, 16})), Rect{});
}

}  // namespace
}  // namespace panel
