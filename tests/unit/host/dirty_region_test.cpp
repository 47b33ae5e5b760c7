// The dirty region: rectangles cut to the panel, touching ones merged until
// none touch, so that every dirty pixel is repainted exactly once; past the
// limit everything merges into one rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/picture/dirty_region.h"

namespace panel {
namespace {

// The panel is 100 wide and 80 high at the origin, and every Reset here uses it, so a pixel's
// index in the random test is y * 100 + x, and any rectangle reaching past x = 100 or y = 80 is
// cut there.
constexpr Rect kPanel{0, 0, 100, 80};

// Copies the region's rectangles into a vector so that a test can sort them or compare them whole
// with EXPECT_EQ.
std::vector<Rect> Rects(const DirtyRegion& region) { return {region.rects().begin(), region.rects().end()}; }

// One row of the parameterised suite. The lambda at the instantiation turns its name into the
// test's name, and PrintTo prints that name when a row fails.
struct AddCase {
    const char* name;
    std::vector<Rect> added;
    std::vector<Rect> expected;  // in any order
};

void PrintTo(const AddCase& add, std::ostream* out) { *out << add.name; }

class DirtyRegionAdd : public testing::TestWithParam<AddCase> {};

// For example, in OneTouchingTwoMergesAllThree the strip {8, 2, 24, 2} spans x 8 to 32, so it
// overlaps both {0, 0, 10, 10} and {30, 0, 10, 10}, and the single result spans x 0 to 40 and y 0
// to 10.
TEST_P(DirtyRegionAdd, KeepsDisjointRectangles) {
    DirtyRegion region;
    region.Reset(kPanel);
    // Each Add cuts to kPanel before merging: in CutToThePanel, {90, 70, 20, 20} keeps only 10 x
    // 10, because the panel ends at 100 and 80, and {-5, 10, 10, 2} keeps x 0 to 5.
    for (const Rect& rect : GetParam().added) region.Add(rect);
    std::vector<Rect> got = Rects(region);
    std::vector<Rect> expected = GetParam().expected;
    auto order = [](const Rect& a, const Rect& b) {
        return std::tie(a.x, a.y, a.w, a.h) < std::tie(b.x, b.y, b.w, b.h);
    };
    // Both lists are sorted by (x, y, w, h) with the same order, so the check does not depend on
    // the order the region stores its rectangles in.
    std::sort(got.begin(), got.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(got, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DirtyRegionAdd,
    testing::Values(
        AddCase{"EmptyAddsNothing", {{5, 5, 0, 10}, {5, 5, 10, -1}}, {}},
        AddCase{"OutsideThePanelAddsNothing", {{100, 0, 5, 5}, {-10, -10, 10, 10}}, {}},
        AddCase{"CutToThePanel", {{90, 70, 20, 20}, {-5, 10, 10, 2}}, {{90, 70, 10, 10}, {0, 10, 5, 2}}},
        AddCase{"ApartStayApart", {{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        AddCase{"OverlappingMerge", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
        AddCase{"SharingAnEdgeMerge", {{0, 0, 10, 10}, {10, 0, 10, 4}}, {{0, 0, 20, 10}}},
        AddCase{"TouchingACornerMerge", {{0, 0, 10, 10}, {10, 10, 5, 5}}, {{0, 0, 15, 15}}},
        AddCase{"OneTouchingTwoMergesAllThree", {{0, 0, 10, 10}, {30, 0, 10, 10}, {8, 2, 24, 2}}, {{0, 0, 40, 10}}},
        // The union with the second rectangle reaches the first, which the
        // new one alone does not touch.
        AddCase{"UnionReachingOneAlreadyPassed", {{0, 20, 10, 10}, {10, 0, 10, 10}, {15, 10, 10, 10}}, {{0, 0, 25, 30}}},
        AddCase{"TheSameTwiceOnce", {{3, 4, 5, 6}, {3, 4, 5, 6}}, {{3, 4, 5, 6}}}),
    [](const testing::TestParamInfo<AddCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(DirtyRegionTest, PastTheLimitEverythingMergesIntoOne) {
    DirtyRegion region;
    region.Reset(kPanel);
    // Each 2 x 2 square sits on a 12-pixel grid, eight to a row, leaving 10 pixels between
    // neighbours, so none touch and each takes one slot up to kMaxRects.
    for (int i = 0; i < int(DirtyRegion::kMaxRects); ++i) region.Add({(i % 8) * 12, (i / 8) * 12, 2, 2});
    EXPECT_EQ(region.rects().size(), DirtyRegion::kMaxRects) << "all apart so far";
    // One rectangle past the limit makes everything merge into one bounding box. This square's far
    // corner, 95 + 1 and 75 + 1, sets the expected right and bottom edges of 96 and 76, and the
    // first grid square sets the origin.
    region.Add({95, 75, 1, 1});
    EXPECT_EQ(Rects(region), (std::vector<Rect>{{0, 0, 96, 76}}));
}

TEST(DirtyRegionTest, ResetAndClearEmptyIt) {
    DirtyRegion region;
    region.Reset(kPanel);
    region.Add({1, 1, 5, 5});
    region.Clear();
    EXPECT_TRUE(region.empty());
    region.Add({1, 1, 5, 5});
    // Reset both empties the region and changes the bounds it cuts to: {1, 1, 5, 5} cut to {0, 0,
    // 3, 3} leaves {1, 1, 2, 2}, since 3 - 1 = 2.
    region.Reset(Rect{0, 0, 3, 3});
    EXPECT_TRUE(region.empty());
    region.Add({1, 1, 5, 5});
    EXPECT_EQ(Rects(region), (std::vector<Rect>{{1, 1, 2, 2}})) << "cut to the new bounds";
}

// Random rectangles: the region covers every pixel added, only pixels inside
// the panel, no pixel twice, and nothing beyond the bounding box of what was
// added.
TEST(DirtyRegionTest, RandomRectanglesAreCoveredOnceAndStayInsideThePanel) {
    // A fixed seed makes the 200 rounds the same on every run, so the round number in a failure
    // message reproduces it.
    std::mt19937 random(7);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 200; ++round) {
        DirtyRegion region;
        region.Reset(kPanel);
        // One flag per panel pixel, row by row, set for each pixel some added rectangle covers
        // inside the panel.
        std::vector<int> wanted(size_t(kPanel.w * kPanel.h), 0);
        Rect hull;
        for (int n = pick(1, 50); n > 0; --n) {
            // Coordinates from -20 and sizes up to 30 reach past every panel edge, and zero sizes
            // come up too, so cutting and empty input are exercised along with merging.
            const Rect rect{pick(-20, 110), pick(-20, 90), pick(0, 30), pick(0, 30)};
            region.Add(rect);
            const Rect inside = rect.Intersect(kPanel);
            hull = hull.Union(inside);
            for (int32_t y = inside.y; y < inside.Bottom(); ++y)
                for (int32_t x = inside.x; x < inside.Right(); ++x) wanted[size_t(y * kPanel.w + x)] = 1;
        }
        std::vector<int> covered(wanted.size(), 0);
        for (const Rect& rect : region.rects()) {
            ASSERT_FALSE(rect.Empty());
            // The hull lies inside the panel, so checking this first also keeps the indexing into
            // covered below within the vector.
            ASSERT_EQ(rect.Intersect(hull), rect) << "round " << round;
            for (int32_t y = rect.y; y < rect.Bottom(); ++y)
                for (int32_t x = rect.x; x < rect.Right(); ++x) ++covered[size_t(y * kPanel.w + x)];
        }
        // A count above 1 means two stored rectangles overlap, and a count below the wanted flag
        // means an added pixel was dropped.
        for (size_t i = 0; i < wanted.size(); ++i) {
            ASSERT_LE(covered[i], 1) << "painted twice: round " << round << " pixel " << i;
            ASSERT_GE(covered[i], wanted[i]) << "left out: round " << round << " pixel " << i;
        }
    }
}

}  // namespace
}  // namespace panel
