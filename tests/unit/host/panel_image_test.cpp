// Preparing a gauge's bitmaps: the runs of pixels that are not black, row by
// row, and which resources an element's images come from, with a line for
// each one that is missing or does not decode.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/picture/panel_image.h"
#include "platform/posix/resource_table.h"
#include "tests/unit/host/test_pictures.h"
#include "tools/resgen/bitmap_writer.h"
#include "tools/resgen/canvas.h"

namespace panel {
namespace {

using Runs = std::vector<std::pair<int32_t, int32_t>>;

constexpr Rgb kAmber{255, 160, 0};

// Runs of one row of the image.
Runs RunsOfRow(const PanelImage& image, int32_t row) {
    // Runs are held flat across all rows; Row hands back one row's slice, copied here into [start,
    // end) pairs so that gtest can compare and print them.
    const auto runs = image.runs.Row(row);
    return Runs(runs.begin(), runs.end());
}

// Each run is a half-open span: in ".##.#..#" the amber pixels 1-2, 4 and 7 give {1,3}, {4,5} and
// {7,8}. All-black rows have no runs.
TEST(PrepareImageTest, FindsTheRunsThatAreNotBlackInEachRowAndTheRowsThatHaveAny) {
    // '.' black, '#' amber.
    const std::vector<std::string> rows = {"........", "########", ".##.#..#", "#.......", "..####..", "........"};
    const std::vector<Runs> expected = {{}, {{0, 8}}, {{1, 3}, {4, 5}, {7, 8}}, {{0, 1}}, {{2, 6}}, {}};
    Canvas canvas(8, int(rows.size()));
    // Every pixel is set, so the test does not depend on what an unset canvas pixel holds.
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) canvas.Set(int(x), int(y), rows[y][x] == '#' ? kAmber : kBlack);
    const PanelImage image = Prepared(canvas);
    ASSERT_TRUE(image.loaded);
    ASSERT_EQ(image.runs.rows(), rows.size());
    for (size_t y = 0; y < rows.size(); ++y) EXPECT_EQ(RunsOfRow(image, int32_t(y)), expected[y]) << "row " << y;
    // The last entry of starts equals the total run count, so the last row's slice ends exactly at
    // the end of runs.
    EXPECT_EQ(image.runs.starts.back(), image.runs.runs.size());
    // Row 0 is all black, so the first row with runs is 1.
    EXPECT_EQ(image.runs.top, 1) << "the first row with runs";
    // The bottom bound is exclusive: row 4 is the last with runs, so it reads 5, and row 5 is all
    // black.
    EXPECT_EQ(image.runs.bottom, 5) << "past the last row with runs";
}

TEST(PrepareImageTest, OnlyPureBlackIsLeftOutOfTheRuns) {
    Canvas canvas(4, 1);
    canvas.Set(0, 0, kAmber);
    // Pixels 0 and 1 touch, so they join into the single run {0,2}. Pixel 2 is never set and is
    // left out like black.
    canvas.Set(1, 0, Rgb{0, 0, 1});  // nearly black is drawn
    canvas.Set(3, 0, Rgb{1, 0, 0});
    EXPECT_EQ(RunsOfRow(Prepared(canvas), 0), (Runs{{0, 2}, {3, 4}}));
}

TEST(PrepareImageTest, BytesThatDoNotDecodeLeaveTheImageNotLoaded) {
    std::vector<uint8_t> bytes = EncodeBitmap(Canvas(4, 4));
    // The decoder must fail on the short header rather than read past it, and it must leave a
    // problem text for the caller to report.
    bytes.resize(30);  // cut inside the info header
    PanelImage image;
    std::string problem;
    EXPECT_FALSE(PrepareImage(bytes.data(), bytes.size(), &image, &problem));
    EXPECT_FALSE(image.loaded);
    EXPECT_FALSE(problem.empty());
}

// A module's resources: bitmaps 500, 503 and 506 of widths 1, 2 and 3, and
// bitmap 509 whose bytes do not decode.
class ElementImagesTest : public testing::Test {
protected:
    ElementImagesTest() {
        // Only bytes_ is filled here, before any pointer into it is taken below. This keeps the
        // data() pointers valid after the vector has grown.
        for (int i = 0; i < 3; ++i) bytes_.push_back(EncodeBitmap(Canvas(i + 1, 2)));
        // Only the bitmap signature and no header follows it, so it is the resource that does not
        // decode.
        bytes_.push_back({'B', 'M', 0, 0});
        for (uint32_t i = 0; i < 4; ++i)
            entries_[i] = {500 + 3 * i, "BITMAP", bytes_[i].data(), static_cast<uint32_t>(bytes_[i].size())};
        // The table points at entries_, which in turn points into bytes_. All three members live
        // as long as the fixture.
        table_ = {4, entries_};
    }

    // The images of an icon with count images from resource 500 on.
    std::vector<PanelImage> Icon(int32_t count) {
        // Only kind, resource_id and image_count are set; the rest of the element stays
        // zero-initialised.
        IconElement icon{};
        icon.header.kind = kIconElement;
        icon.header.resource_id = 500;
        icon.image_count = count;
        return LoadElementImages(&table_, icon.header, &problems_);
    }

    static std::vector<int32_t> Widths(const std::vector<PanelImage>& images) {
        std::vector<int32_t> widths;
        // A -1 marks an image that did not load, so a missing slot still shows in the vector at
        // its position.
        for (const PanelImage& image : images) widths.push_back(image.loaded ? image.bitmap.width : -1);
        return widths;
    }

    std::vector<std::vector<uint8_t>> bytes_;
    ResourceEntry entries_[4];
    ResourceTable table_{};
    std::vector<std::string> problems_;
};

TEST_F(ElementImagesTest, StaticElementHasOneImageFromItsResource) {
    StaticElement element{};
    element.header.kind = kStaticElement;
    element.header.resource_id = 503;
    EXPECT_EQ(Widths(LoadElementImages(&table_, element.header, &problems_)), std::vector<int32_t>{2});
    EXPECT_TRUE(problems_.empty());
}

TEST_F(ElementImagesTest, IconImagesAreEveryThirdResource) {
    EXPECT_EQ(Widths(Icon(3)), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(problems_.empty());
}

TEST_F(ElementImagesTest, MissingOrBrokenImagesStayEmptyAndAreReportedInOrder) {
    // Five images take ids 500 to 512. 509 fails to decode and 512 is not in the table, so both
    // become -1 and are reported in id order.
    EXPECT_EQ(Widths(Icon(5)), (std::vector<int32_t>{1, 2, 3, -1, -1}));
    ASSERT_EQ(problems_.size(), 2u);
    // rfind at position 0 is a prefix test: the decoder's own reason follows the "bitmap 509: "
    // prefix.
    EXPECT_EQ(problems_[0].rfind("bitmap 509: ", 0), 0u) << problems_[0];
    EXPECT_EQ(problems_[1], "no bitmap resource 512");
}

TEST_F(ElementImagesTest, NegativeCountGivesNoImages) {
    // A negative count yields no images and is not reported as a problem.
    EXPECT_TRUE(Icon(-4).empty());
    EXPECT_TRUE(problems_.empty());
}

TEST_F(ElementImagesTest, CountPastTheLimitIsCutToIt) {
    // The count is cut to the limit. The cut is reported first, and each id past 509 is then
    // reported missing, ending with 500 + 3 * (limit - 1).
    const std::vector<PanelImage> images = Icon(kMaxImagesPerElement + 1000);
    EXPECT_EQ(images.size(), size_t(kMaxImagesPerElement));
    ASSERT_FALSE(problems_.empty());
    EXPECT_EQ(problems_[0], "an element claims " + std::to_string(kMaxImagesPerElement + 1000) +
                                " images; the host loads the first " + std::to_string(kMaxImagesPerElement));
    EXPECT_EQ(problems_.back(), "no bitmap resource " + std::to_string(500 + 3 * (kMaxImagesPerElement - 1)));
}

TEST_F(ElementImagesTest, ResourceIdsOutsideTheTablesRangeFindNothing) {
    StaticElement element{};
    element.header.kind = kStaticElement;
    // An id of -1 is looked up like any other, and it finds nothing.
    element.header.resource_id = -1;  // a readout's id, on an element that is none
    EXPECT_EQ(Widths(LoadElementImages(&table_, element.header, &problems_)), std::vector<int32_t>{-1});
    EXPECT_EQ(problems_, std::vector<std::string>{"no bitmap resource -1"});
}

}  // namespace
}  // namespace panel
