// Composition of the picture with a gauge put together by hand: how each
// element looks under the host's state (lighting, failure, selections, the
// panel's edges), and regions painted bottom up at a scale, live or as last
// drawn, touching nothing outside the region.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/pixel_font.h"
#include "host/picture/composition.h"
#include "tests/unit/host/test_pictures.h"

namespace panel {
namespace {

// The face's colour and the icon's two images' colours; packed with Pack they are what the letters
// G and R in Expected stand for.
constexpr Rgb kGrey{80, 80, 80};
constexpr Rgb kRed{200, 0, 0};
constexpr Rgb kGreen{0, 200, 0};
// Framebuffer pixels are 0xRRGGBB, as the readout's background shows under the letter B.
constexpr uint32_t kPanelColour = 0x102030;
// The colour of label ink before any dimming.
constexpr uint32_t kLabelColour = 0xC8CACC;
constexpr uint32_t kReadoutBackground = 0x00332211;  // 0x00BBGGRR: RGB 0x112233
// The gauge's top-left corner in panel pixels; element positions are added to it.
constexpr int32_t kGaugeX = 2, kGaugeY = 1;
// With the 8 x 6 face at (2, 1), this 14 x 9 panel leaves panel colour on every side.
constexpr Rect kPanel{0, 0, 14, 9};

// A gauge at (2, 1) of a 14 x 9 panel, in background pixels:
//   root     static, grey 8 x 6 with a black pixel at (7, 0); Transparent
//   child 0  icon at (1, 1): image 0 red 3 x 2, image 1 green 3 x 2; fails
//            with the electrics
//   child 1  readout at (4, 3), box 4 x 3, Erase and Bright; highlights
//            characters 1-2 under selection 14 and 60-70 under selection 16
class CompositionTest : public testing::Test {
protected:
    // Builds the tree by hand. The gauge header's element list holds only the root, the root's
    // null-ended children are the icon and the readout, and each header points back to header_.
    // Positions here are relative to the gauge.
    CompositionTest() {
        header_.element_list = element_list_;
        // Only the root carries Transparent, so only its black pixel lets the panel show through.
        root_.header = {kStaticElement, 1000, 0, 0, &header_, children_, nullptr, kImageTransparent, 0, {}, nullptr};
        // The icon's only failure record is the electrical one, so the failure switch hides it and
        // nothing else.
        icon_.header = {kIconElement, 2000, 1, 1, &header_, nullptr, failures_, 0, 0, {}, nullptr};
        icon_.image_count = 2;
        // With Erase the box shows its background even with no text, and with Bright it keeps full
        // brightness under any lighting.
        readout_.header = {kStringElement, -1, 4, 3, &header_, nullptr, nullptr, kImageErase | kImageBright, 0, {},
                           nullptr};
        readout_.box_width = 4;
        readout_.box_height = 3;
        readout_.background_color = kReadoutBackground;
        readout_.text_color = 0xFFFFFF;
        readout_.highlight_color = 0x00FFFF;
        readout_.highlights = highlights_;
        readout_.text = text_;
        // The capacity is the whole 80-byte buffer, terminator included.
        readout_.text_capacity = sizeof text_;

        gauge_.x = kGaugeX;
        gauge_.y = kGaugeY;
        // Without this flag every element's look is empty.
        gauge_.elements_installed = true;
        // The gauge's rectangle in panel pixels, the size of the face.
        gauge_.rect = Rect{kGaugeX, kGaugeY, 8, 6};
        Canvas face(8, 6), red(3, 2), green(3, 2);
        face.Fill(kGrey);
        face.Set(7, 0, kBlack);
        red.Fill(kRed);
        green.Fill(kGreen);
        // The drawn elements are kept in the order root, icon, readout. root(), icon() and
        // readout() index this order, and the elements are drawn in it, bottom up.
        gauge_.elements.resize(3);
        gauge_.elements[0].element = &root_.header;
        gauge_.elements[0].images.push_back(Prepared(face));
        gauge_.elements[1].element = &icon_.header;
        // An icon's images are stored by image number, so image_index 0 picks red and 1 picks
        // green.
        gauge_.elements[1].images.push_back(Prepared(red));
        gauge_.elements[1].images.push_back(Prepared(green));
        // The readout gets no images; it shows text in its box.
        gauge_.elements[2].element = &readout_.header;
    }

    DrawnGauge& gauge() { return gauge_; }
    DrawnElement& root() { return gauge_.elements[0]; }
    DrawnElement& icon() { return gauge_.elements[1]; }
    DrawnElement& readout() { return gauge_.elements[2]; }
    // Built fresh on each call, so labels_ or the gauge changed by a test takes effect at the next
    // compose.
    PanelScene Scene() const { return {kPanelColour, labels_, gauges_}; }
    // Read fresh on each call, so a test's change to level_, failure_ or selections_ takes effect
    // at the next LookOf or compose.
    LookContext Context() const { return {kPanel, {level_, failure_, selections_}}; }

    // The panel drawn live at scale.
    Framebuffer Live(int32_t scale = 1) const {
        // The whole panel is the region, so every pixel of the picture is written.
        Framebuffer picture;
        picture.Resize(kPanel.w * scale, kPanel.h * scale);
        ComposeLive(picture, scale, kPanel, Scene(), Context());
        return picture;
    }
    // A picture of the panel at scale 1 written as rows of letters: P the
    // panel's colour, p the same at half brightness, G the grey face, R red,
    // B the readout's background, K black.
    static Framebuffer Expected(std::initializer_list<std::string_view> rows) {
        // Each string is one panel row and each letter one pixel. 'p' is the panel colour as
        // ComposePainted draws it at level 128.
        return PictureOf(rows, {{'P', kPanelColour},
                                {'p', Dimmed(kPanelColour, 128)},
                                {'G', Pack(kGrey)},
                                {'R', Pack(kRed)},
                                {'B', 0x112233u},
                                {'K', 0u}});
    }
    // The panel as the fixture builds it: the face's black pixel at the top
    // right leaves the panel's colour under Transparent; the icon lies over
    // the face; the readout's box is erased.
    static Framebuffer AsBuilt() {
        // Traced from the fixture: the face covers columns 2 to 9 of rows 1 to 6, and its pixel
        // (7, 0) lands at (9, 1) and shows P. The icon at (1, 1) lands at (3, 2) as red 3 x 2, and
        // the readout's box at (4, 3) lands at (6, 4), filling columns 6 to 9 of rows 4 to 6.
        return Expected({
            "PPPPPPPPPPPPPP",
            "PPGGGGGGGPPPPP",
            "PPGRRRGGGGPPPP",
            "PPGRRRGGGGPPPP",
            "PPGGGGBBBBPPPP",
            "PPGGGGBBBBPPPP",
            "PPGGGGBBBBPPPP",
            "PPPPPPPPPPPPPP",
            "PPPPPPPPPPPPPP",
        });
    }
    // picture with box (pixels) filled with colour.
    static Framebuffer With(Framebuffer picture, const Rect& box, uint32_t colour) {
        // Whole rows of the box are filled without clipping, so the box must lie inside picture.
        for (int32_t y = box.y; y < box.Bottom(); ++y) std::fill_n(picture.Row(y) + box.x, box.w, colour);
        return picture;
    }
    // Each element's painted look made the live one.
    void Paint() {
        // ComposePainted draws these stored looks rather than the current state, so the painted
        // picture reflects the moment of this call.
        for (DrawnElement& element : gauge().elements) element.painted = LookOf(gauge(), element, Context());
    }

    GaugeHeader header_{};
    StaticElement root_{};
    IconElement icon_{};
    StringElement readout_{};
    ElementHeader* children_[3] = {&icon_.header, &readout_.header, nullptr};
    ElementHeader* element_list_[2] = {&root_.header, nullptr};
    // The all-zero row ends the list.
    const FailureRecord failures_[2] = {{kFailureKeyElectrical, kFailureActionNotDrawn}, {0, 0}};
    // Each row is a selection and the first and last characters it highlights, both included; the
    // all-zero row ends the list.
    const HighlightList highlights_[3] = {{14, 1, 2}, {16, 60, 70}, {0, 0, 0}};
    // Zeroed, so the readout starts empty and text copied in later stays terminated.
    char text_[80] = {};

    DrawnGauge gauge_;
    std::vector<DrawnGauge*> gauges_{&gauge_};
    std::vector<PanelLabel> labels_;
    // Full brightness.
    uint32_t level_ = 255;
    bool failure_ = false;
    // No selection is active at first.
    std::vector<int32_t> selections_;
};

TEST_F(CompositionTest, LookFollowsTheLightingExceptForBrightElements) {
    level_ = 100;
    EXPECT_EQ(LookOf(gauge(), root(), Context()).level, 100u);
    EXPECT_EQ(LookOf(gauge(), icon(), Context()).level, 100u);
    // A Bright element keeps 255 whatever the level, while the others take the level unchanged.
    EXPECT_EQ(LookOf(gauge(), readout(), Context()).level, 255u) << "Bright";
}

TEST_F(CompositionTest, ElectricalFailureHidesOnlyWhatFailsWithIt) {
    failure_ = true;
    // A hidden element's look equals the default ElementLook, not merely one marked invisible with
    // its other fields kept.
    EXPECT_EQ(LookOf(gauge(), icon(), Context()), ElementLook{});
    // The root has no failure records, so it stays visible.
    EXPECT_TRUE(LookOf(gauge(), root(), Context()).visible);
    failure_ = false;
    EXPECT_TRUE(LookOf(gauge(), icon(), Context()).visible);
}

TEST_F(CompositionTest, NothingShowsOfAGaugeWhoseElementsAreNotInstalled) {
    gauge().elements_installed = false;
    // Every element, the root included, gives the default look.
    for (const DrawnElement& element : gauge().elements) EXPECT_EQ(LookOf(gauge(), element, Context()), ElementLook{});
}

TEST_F(CompositionTest, IconShowsItsImageOrNothing) {
    struct Row {
        int32_t index;
        int32_t image;  // -1: nothing shows
    };
    // Index 2 equals image_count and -1 is negative: both fall outside 0 to 1, so nothing shows.
    for (const Row& row : {Row{0, 0}, Row{1, 1}, Row{2, -1}, Row{-1, -1}}) {
        icon_.image_index = row.index;
        const ElementLook look = LookOf(gauge(), icon(), Context());
        EXPECT_EQ(look.visible, row.image >= 0) << row.index;
        EXPECT_EQ(look.image, row.image) << row.index;
    }
    icon_.image_index = 1;
    // The index is in range, but the image it picks did not load, and that too hides the icon.
    icon().images[1].loaded = false;
    EXPECT_FALSE(LookOf(gauge(), icon(), Context()).visible) << "an image that did not load";
}

TEST_F(CompositionTest, BoxIsCutToTheGaugesBackgroundAndThePanel) {
    // Boxes are in panel pixels: the gauge's (2, 1) plus the icon's (1, 1) gives (3, 2), at the
    // images' size of 3 x 2.
    EXPECT_EQ(LookOf(gauge(), icon(), Context()).box, (Rect{3, 2, 3, 2}));
    icon_.header.x = 6;  // 3 wide from x 6 of an 8-wide background
    icon_.header.y = 5;
    // Placed at (6, 5), the box starts at (8, 6); the 8 x 6 face cuts it to 8 - 6 = 2 wide and 6 -
    // 5 = 1 high.
    EXPECT_EQ(LookOf(gauge(), icon(), Context()).box, (Rect{8, 6, 2, 1}));
    LookContext small = Context();
    small.panel = Rect{0, 0, 9, 9};
    // A 9-wide panel cuts the width again, to 9 - 8 = 1.
    EXPECT_EQ(LookOf(gauge(), icon(), small).box, (Rect{8, 6, 1, 1}));
    small.panel = Rect{0, 0, 8, 9};
    // At 8 wide the box starts on the panel's edge and nothing is left, so the look is the
    // default.
    EXPECT_EQ(LookOf(gauge(), icon(), small), ElementLook{}) << "nothing of it on the panel";
}

TEST_F(CompositionTest, ReadoutLooksAtItsTextAndTheActiveSelections) {
    strcpy(text_, "1234");
    EXPECT_STREQ(LookOf(gauge(), readout(), Context()).text, "1234");
    // With no active selection, no highlight bit is set.
    EXPECT_EQ(LookOf(gauge(), readout(), Context()).highlight, 0u);
    selections_ = {14};
    // Bit i stands for character i: selection 14 highlights characters 1 and 2, which gives 0b110.
    EXPECT_EQ(LookOf(gauge(), readout(), Context()).highlight, 0b110u);
    selections_ = {14, 15, 16};
    // Selection 15 has no row, and 16's range of 60 to 70 adds only bits 60 to 63.
    EXPECT_EQ(LookOf(gauge(), readout(), Context()).highlight, 0b110u | 0xFULL << 60) << "characters past 63 never";

    // This writes 79 sevens while text_[79] stays zero, so the string ends there; the look keeps
    // at most kLookTextBytes - 1 characters of it.
    memset(text_, '7', sizeof text_ - 1);
    EXPECT_EQ(strlen(LookOf(gauge(), readout(), Context()).text), kLookTextBytes - 1);
    readout_.text = nullptr;
    // A readout with no text gives an empty string, never a null one.
    EXPECT_STREQ(LookOf(gauge(), readout(), Context()).text, "");
    EXPECT_TRUE(LookOf(gauge(), readout(), Context()).visible) << "an empty readout still covers its box";
}

TEST_F(CompositionTest, ElementsAreDrawnBottomUpAndTransparentBlackIsLeftOut) {
    EXPECT_TRUE(SamePicture(Live(), AsBuilt()));
    // Once Transparent is cleared, the face's black pixel draws black at (9, 1).
    root_.header.image_flags = 0;
    EXPECT_TRUE(SamePicture(Live(), With(AsBuilt(), Rect{kGaugeX + 7, kGaugeY, 1, 1}, 0)))
        << "without Transparent black is drawn";
}

TEST_F(CompositionTest, LightingDimsThePanelItsLabelsAndAllButBright) {
    labels_.push_back({0, 0, "I"});
    level_ = 0;
    // At level 0 every dimmed pixel is black, the panel and the label included; only the Bright
    // readout's erased box keeps its background.
    EXPECT_TRUE(SamePicture(Live(), Expected({
                                        "KKKKKKKKKKKKKK",
                                        "KKKKKKKKKKKKKK",
                                        "KKKKKKKKKKKKKK",
                                        "KKKKKKKKKKKKKK",
                                        "KKKKKKBBBBKKKK",
                                        "KKKKKKBBBBKKKK",
                                        "KKKKKKBBBBKKKK",
                                        "KKKKKKKKKKKKKK",
                                        "KKKKKKKKKKKKKK",
                                    })))
        << "dark but for the Bright readout, the label too";
    level_ = 128;
    // At level 128 the face's corner is the grey passed through Dimmed at that level, and so is
    // the label ink at (1, 0).
    EXPECT_EQ(Live().At(kGaugeX, kGaugeY), Dimmed(Pack(kGrey), 128));
    EXPECT_EQ(Live().At(1, 0), Dimmed(kLabelColour, 128));
}

TEST_F(CompositionTest, LabelsLieOnThePanelUnderTheGauges) {
    labels_.push_back({kGaugeX - 1, kGaugeY - 1, "T"});  // its top bar reaches over the gauge's left edge
    const Framebuffer picture = Live();
    // Each glyph row is a byte whose bit 0x10 is the leftmost column, so column c's ink is bit
    // 0x10 >> c.
    const uint8_t* glyph = PixelFontGlyph('T');
    ASSERT_NE(glyph, nullptr);
    // The label's top row lies at y 0, above the gauge, so all of it shows as ink or as panel
    // colour.
    for (int column = 0; column < kPixelFontWidth; ++column) {
        const bool ink = (glyph[0] & (0x10 >> column)) != 0;
        EXPECT_EQ(picture.At(kGaugeX - 1 + column, kGaugeY - 1), ink ? kLabelColour : kPanelColour) << column;
    }
    // From x = kGaugeX the face is drawn over the label, so on its second row only the label's
    // first column shows.
    for (int column = 0; column < kPixelFontWidth; ++column) {
        const int32_t x = kGaugeX - 1 + column;
        const bool ink = (glyph[1] & (0x10 >> column)) != 0;
        EXPECT_EQ(picture.At(x, kGaugeY), x < kGaugeX ? (ink ? kLabelColour : kPanelColour) : Pack(kGrey))
            << "the second row, under the gauge's face from x = kGaugeX: " << column;
    }
}

TEST_F(CompositionTest, AtAScaleEachPanelPixelIsASquare) {
    readout_.header.image_flags = kImageBright;  // no Erase: the readout draws nothing with no text
    const Framebuffer one = Live(1);
    const Framebuffer three = Live(3);
    ASSERT_EQ(three.width, one.width * 3);
    ASSERT_EQ(three.height, one.height * 3);
    // Each scale-3 pixel (x, y) must equal the scale-1 pixel (x / 3, y / 3): (7, 4) must come from
    // (2, 1), the face's corner.
    for (int32_t y = 0; y < three.height; ++y)
        for (int32_t x = 0; x < three.width; ++x) ASSERT_EQ(three.At(x, y), one.At(x / 3, y / 3)) << x << "," << y;
}

TEST_F(CompositionTest, NothingOutsideTheRegionIsTouched) {
    // A colour the scene never uses marks the pixels the compose must leave alone.
    constexpr uint32_t kUntouched = 0xABCDEF;
    labels_.push_back({0, 0, "I"});
    const Framebuffer full = Live(2);
    // One region lies inside the panel, one holds the corner with part of the label, and one runs
    // past the bottom right.
    for (const Rect& region : {Rect{3, 2, 4, 3}, Rect{0, 0, 2, 1}, Rect{9, 6, 20, 20}}) {
        Framebuffer picture;
        picture.Resize(kPanel.w * 2, kPanel.h * 2);
        std::fill(picture.pixels.begin(), picture.pixels.end(), kUntouched);
        ComposeLive(picture, 2, region, Scene(), Context());
        // The region is cut to the panel before it is scaled: {9, 6, 20, 20} becomes {9, 6, 5, 3},
        // then {18, 12, 10, 6} at scale 2.
        const Rect inside = region.Intersect(kPanel).Scaled(2);
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                // Whether pixel (x, y) lies in the scaled region, tested as a 1 x 1 rectangle.
                const bool in = !inside.Intersect(Rect{x, y, 1, 1}).Empty();
                // Inside the region a pixel must match the full live picture, so drawing part of
                // the panel gives the same pixels as drawing all of it.
                ASSERT_EQ(picture.At(x, y), in ? full.At(x, y) : kUntouched) << x << "," << y;
            }
    }
}

TEST_F(CompositionTest, PaintedRegionsAreTheFullPictureAndNothingElseIsTouched) {
    constexpr uint32_t kUntouched = 0xABCDEF;
    labels_.push_back({0, 0, "I"});
    // Nothing changes after this, so the painted looks equal the live ones and both kinds of
    // compose must agree.
    Paint();
    const Framebuffer full = Live(2);
    const std::vector<std::vector<Rect>> cases = {
        {kPanel},                                // all of it
        {Rect{0, 3, 14, 4}},                     // whole rows
        {Rect{3, 2, 4, 3}, Rect{9, 6, 2, 2}},    // parts of rows, two places
        {Rect{0, 0, 2, 1}, Rect{-3, 7, 30, 9}},  // reaching past the panel
    };
    for (const std::vector<Rect>& regions : cases) {
        Framebuffer picture;
        picture.Resize(kPanel.w * 2, kPanel.h * 2);
        std::fill(picture.pixels.begin(), picture.pixels.end(), kUntouched);
        for (const Rect& region : regions) ComposePainted(picture, 2, region, Scene(), level_);
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                bool in = false;
                // A pixel is inside if any region, cut to the panel and scaled, holds it: {-3, 7,
                // 30, 9} keeps rows 7 and 8 across all 14 columns, which is {0, 14, 28, 4} at
                // scale 2.
                for (const Rect& region : regions) in = in || region.Intersect(kPanel).Scaled(2).Contains(x, y);
                ASSERT_EQ(picture.At(x, y), in ? full.At(x, y) : kUntouched)
                    << x << "," << y << " with " << regions.size() << " region(s) from " << regions[0].x << ","
                    << regions[0].y;
            }
    }
}

TEST_F(CompositionTest, PaintedPictureShowsTheLooksLastDrawn) {
    Paint();  // the red image
    // The current state now picks the green image, while the stored look still holds the red one.
    icon_.image_index = 1;
    Framebuffer painted;
    painted.Resize(kPanel.w, kPanel.h);
    // Level 255 leaves the panel colour unchanged, so the picture must equal AsBuilt.
    ComposePainted(painted, 1, kPanel, Scene(), 255);
    EXPECT_TRUE(SamePicture(painted, AsBuilt())) << "as last drawn";
    // Live reads the changed index, so the icon's box is green.
    EXPECT_TRUE(SamePicture(Live(), With(AsBuilt(), Rect{kGaugeX + 1, kGaugeY + 1, 3, 2}, Pack(kGreen))))
        << "as it is now";

    // The looks as painted, at full brightness, and the panel's colour at
    // the level given: the live lighting plays no part.
    icon().painted = ElementLook{};
    // Level 0 would black out a live picture, but ComposePainted never reads it.
    level_ = 0;
    // Only the panel colour is dimmed to 128; the face and the readout are drawn at the full
    // brightness of their painted looks.
    ComposePainted(painted, 1, kPanel, Scene(), 128);
    EXPECT_TRUE(SamePicture(painted, Expected({
                                         "pppppppppppppp",
                                         "ppGGGGGGGppppp",
                                         "ppGGGGGGGGpppp",
                                         "ppGGGGGGGGpppp",
                                         "ppGGGGBBBBpppp",
                                         "ppGGGGBBBBpppp",
                                         "ppGGGGBBBBpppp",
                                         "pppppppppppppp",
                                         "pppppppppppppp",
                                     })))
        << "the icon not drawn: the face beneath shows";
    // With the root's look cleared as well, only the readout's box is left over the panel.
    root().painted = ElementLook{};
    ComposePainted(painted, 1, kPanel, Scene(), 128);
    EXPECT_TRUE(SamePicture(painted, Expected({
                                         "pppppppppppppp",
                                         "pppppppppppppp",
                                         "pppppppppppppp",
                                         "pppppppppppppp",
                                         "ppppppBBBBpppp",
                                         "ppppppBBBBpppp",
                                         "ppppppBBBBpppp",
                                         "pppppppppppppp",
                                         "pppppppppppppp",
                                     })))
        << "the face not drawn either: the panel's colour";
}

// What an element's description says of it and its look does not hold (a
// readout's colours, its flags) still shows at the next repaint of its box.
TEST_F(CompositionTest, PaintedPictureFollowsWhatTheLookDoesNotHold) {
    // Two characters of text, so the colour changes show in drawn glyphs as well as in the box.
    strcpy(text_, "88");
    struct Row {
        const char* change;
        std::function<void()> make;
    };
    // Each change is to something a look does not hold, so LookOf stays equal to the painted look.
    const Row rows[] = {
        {"the readout's background colour", [&] { readout_.background_color = 0x00445566; }},
        {"the readout's text colour", [&] { readout_.text_color = 0x000080FF; }},
        {"the readout's flags (no Erase)", [&] { readout_.header.image_flags = kImageBright; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        // Each change is undone from this copy at the end of its row, so the rows do not pile up.
        const StringElement saved = readout_;
        Paint();
        Framebuffer painted;
        painted.Resize(kPanel.w * 2, kPanel.h * 2);
        // The first compose draws the panel as painted before the change.
        ComposePainted(painted, 2, kPanel, Scene(), level_);
        row.make();
        const ElementLook look = readout().painted;
        // The look is unchanged, so any difference at the second compose can only come from
        // reading the element's description again.
        ASSERT_EQ(LookOf(gauge(), readout(), Context()), look) << "the same look";
        ComposePainted(painted, 2, kPanel, Scene(), level_);
        // The repaint must match the live picture, which draws the changed readout.
        EXPECT_TRUE(painted.pixels == Live(2).pixels);
        readout_ = saved;
    }
}

}  // namespace
}  // namespace panel
