// Checks the bitmaps the mode control panel's resource generator writes: the
// files a host loads (their BMP headers and sizes), the transparent black
// where the host must draw nothing, and that the face, its legend overlay, the
// light bars, the switch and the knob pictures fit together at the gauge's
// element positions, which the panel's layout (mcp/layout.h) gives.
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mcp/layout.h"

namespace {

namespace fs = std::filesystem;

struct Colour {
    uint8_t r, g, b;
    bool operator==(const Colour&) const = default;
    auto operator<=>(const Colour&) const = default;
};

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kYellow{255, 255, 0};
constexpr Colour kOrange{255, 128, 0};

// A decoded 8-bit BMP, or the reason it is not one a host can load.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<Colour> pixels;
    std::string error;

    Colour At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Decodes an uncompressed bottom-up 8-bit BMP with a 256-entry palette and
// BITMAPINFOHEADER, and rejects anything else.
Bitmap DecodeBitmap(const std::vector<uint8_t>& bytes) {
    Bitmap bitmap;
    constexpr size_t kPixelsAt = 14 + 40 + 256 * 4;
    if (bytes.size() < kPixelsAt) return bitmap.error = "shorter than the headers", bitmap;
    if (bytes[0] != 'B' || bytes[1] != 'M') return bitmap.error = "no BM signature", bitmap;
    if (Read32(bytes, 2) != bytes.size()) return bitmap.error = "file size field disagrees", bitmap;
    if (Read32(bytes, 10) != kPixelsAt) return bitmap.error = "pixels not right after a 256-colour palette", bitmap;
    if (Read32(bytes, 14) != 40) return bitmap.error = "not a BITMAPINFOHEADER", bitmap;
    const int32_t width = static_cast<int32_t>(Read32(bytes, 18));
    const int32_t height = static_cast<int32_t>(Read32(bytes, 22));
    if (width <= 0 || height <= 0) return bitmap.error = "not a bottom-up bitmap with a positive size", bitmap;
    if (Read16(bytes, 26) != 1 || Read16(bytes, 28) != 8) return bitmap.error = "not 8 bits per pixel", bitmap;
    if (Read32(bytes, 30) != 0) return bitmap.error = "compressed", bitmap;
    const uint32_t used = Read32(bytes, 46);
    if (used != 0 && used != 256) return bitmap.error = "palette is not 256 colours", bitmap;
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
    if (bytes.size() != kPixelsAt + stride * static_cast<size_t>(height))
        return bitmap.error = "pixel data size", bitmap;
    bitmap.width = width;
    bitmap.height = height;
    for (int y = 0; y < height; ++y) {
        const size_t row = kPixelsAt + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t entry = 54 + 4 * size_t{bytes[row + static_cast<size_t>(x)]};
            bitmap.pixels.push_back(Colour{bytes[entry + 2], bytes[entry + 1], bytes[entry]});
        }
    }
    return bitmap;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator into a fresh folder; returns the folder, empty on failure.
fs::path RunGenerator(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("mcp_resources_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    const std::string command = std::string("\"") + MCP_RESOURCE_GENERATOR + "\" --out \"" + dir.string() + "\"";
    if (std::system(command.c_str()) != 0) return {};
    return dir;
}

struct Box {
    int x, y, w, h;
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

Box BoxOf(McpControlId control) {
    const McpBox& box = kMcpLayout[control].box;
    return {box.x, box.y, box.width, box.height};
}

constexpr McpBox kKnobImage = kMcpLayout[kMcpMapModeKnob].box;  // both knobs' image size

// Sizes of the bitmaps the gauge names.
struct ExpectedSize {
    uint32_t id;
    int width, height;
};

const ExpectedSize kSizes[] = {
    {1000, kMcpFaceWidth, kMcpFaceHeight},
    {1500, kMcpFaceWidth, kMcpFaceHeight},
    {2000, 10, 25},
    {2003, 11, 25},
    {2010, 26, 26},
    {2013, 26, 26},
    // clang-format off
    {2016, 26, 26},
    {2100, kKnobImage.width, kKnobImage.height}, {2103, kKnobImage.width, kKnobImage.height},
    {2106, kKnobImage.width, kKnobImage.height}, {2109, kKnobImage.width, kKnobImage.height},
    {2112, kKnobImage.width, kKnobImage.height}, {2115, kKnobImage.width, kKnobImage.height},
    {2118, kKnobImage.width, kKnobImage.height}, {2200, kKnobImage.width, kKnobImage.height},
    {2203, kKnobImage.width, kKnobImage.height}, {2206, kKnobImage.width, kKnobImage.height},
    // clang-format on
};

// The text boxes of the five readout windows (HDG, ALT, IAS/MCH, VERT SPD, CRS).
const Box kWindowBoxes[] = {BoxOf(kMcpHdgWindow), BoxOf(kMcpAltWindow), BoxOf(kMcpSpeedWindow),
                            BoxOf(kMcpVertSpdWindow), BoxOf(kMcpCrsWindow)};

// Where the light elements draw their 26 x 26 images: CMD, HDG HOLD, ALT HOLD,
// SPD, MCH, V/S, APP, NAV, BC, TOGA, Y/D, LVL, ATT, LOC, then the five ND
// overlay buttons RTE, INT, VOR, NDB, APT.
struct Position {
    int x, y;
};
Position CornerOf(McpControlId control) { return {kMcpLayout[control].box.x, kMcpLayout[control].box.y}; }

const Position kLights[] = {
    CornerOf(kMcpCmd),      CornerOf(kMcpHdgHold),  CornerOf(kMcpAltHold),   CornerOf(kMcpSpd),
    CornerOf(kMcpMch),      CornerOf(kMcpVs),       CornerOf(kMcpApp),       CornerOf(kMcpNav),
    CornerOf(kMcpBc),       CornerOf(kMcpToga),     CornerOf(kMcpYawDamper), CornerOf(kMcpLvl),
    CornerOf(kMcpAtt),      CornerOf(kMcpLoc),      CornerOf(kMcpRteLight),  CornerOf(kMcpIntLight),
    CornerOf(kMcpVorLight), CornerOf(kMcpNdbLight), CornerOf(kMcpAptLight),
};
constexpr size_t kAutopilotButtons = 14;  // the first rows of kLights
const Box kBar = {kMcpLightBar.x, kMcpLightBar.y, kMcpLightBar.width, kMcpLightBar.height};  // inside a light image

// Every icon element: its position and the ids of its images.
struct Icon {
    Position at;
    std::vector<uint32_t> images;
};

std::vector<Icon> AllIcons() {
    std::vector<Icon> icons;
    for (const Position& light : kLights) icons.push_back({light, {2010, 2013, 2016}});
    icons.push_back({CornerOf(kMcpAutothrottle), {2000, 2003}});
    icons.push_back({CornerOf(kMcpMapModeKnob), {2200, 2203, 2206}});
    icons.push_back({CornerOf(kMcpRangeKnob), {2100, 2103, 2106, 2109, 2112, 2115, 2118}});
    return icons;
}

class McpResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(RunGenerator("a"));
        bitmaps_ = new std::map<uint32_t, Bitmap>;
        if (dir_->empty()) return;
        std::ifstream manifest(*dir_ / "manifest.txt");
        uint32_t id;
        std::string type, file;
        while (manifest >> id >> type >> file) {
            manifests_.push_back(std::to_string(id) + " " + type + " " + file);
            (*bitmaps_)[id] = DecodeBitmap(ReadBytes(*dir_ / file));
        }
    }
    static void TearDownTestSuite() {
        if (!dir_->empty()) fs::remove_all(*dir_);
        delete dir_;
        delete bitmaps_;
    }
    void SetUp() override {
        ASSERT_FALSE(dir_->empty()) << "the generator failed";
        for (const ExpectedSize& size : kSizes) {
            ASSERT_TRUE(bitmaps_->count(size.id)) << size.id << " missing";
            ASSERT_EQ(bitmaps_->at(size.id).error, "") << size.id;
        }
    }

    static const Bitmap& Get(uint32_t id) { return bitmaps_->at(id); }

    static fs::path* dir_;
    static std::map<uint32_t, Bitmap>* bitmaps_;
    static std::vector<std::string> manifests_;
};

fs::path* McpResources::dir_;
std::map<uint32_t, Bitmap>* McpResources::bitmaps_;
std::vector<std::string> McpResources::manifests_;

TEST_F(McpResources, WritesExactlyTheNamedBitmapsAtTheirSizes) {
    EXPECT_EQ(manifests_.size(), std::size(kSizes));
    for (const ExpectedSize& size : kSizes) {
        const Bitmap& bitmap = Get(size.id);
        EXPECT_EQ(bitmap.width, size.width) << size.id;
        EXPECT_EQ(bitmap.height, size.height) << size.id;
        const std::string line = std::to_string(size.id) + " BITMAP " + std::to_string(size.id) + ".bmp";
        EXPECT_NE(std::find(manifests_.begin(), manifests_.end(), line), manifests_.end()) << line;
    }
}

TEST_F(McpResources, OutputIsTheSameOnEveryRun) {
    const fs::path again = RunGenerator("b");
    ASSERT_FALSE(again.empty());
    for (const fs::directory_entry& entry : fs::directory_iterator(*dir_))
        EXPECT_EQ(ReadBytes(entry.path()), ReadBytes(again / entry.path().filename())) << entry.path().filename();
    fs::remove_all(again);
}

TEST_F(McpResources, LightImagesHoldOnlyTheBarInTheirColour) {
    const struct {
        uint32_t id;
        Colour bar;
    } lights[] = {{2010, kYellow}, {2013, kBlack}, {2016, kOrange}};
    for (const auto& light : lights) {
        const Bitmap& image = Get(light.id);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                ASSERT_EQ(image.At(x, y), kBar.Contains(x, y) ? light.bar : kBlack)
                    << light.id << " at " << x << "," << y;
    }
}

TEST_F(McpResources, SwitchAndKnobPicturesStandOnBlack) {
    // The knobs are round: their corners must be undrawn. The lever moves in
    // the middle of its box: the side columns must be undrawn.
    for (uint32_t id : {2100, 2103, 2106, 2109, 2112, 2115, 2118, 2200, 2203, 2206}) {
        const Bitmap& knob = Get(id);
        for (int y : {0, 1, 2, knob.height - 3, knob.height - 2, knob.height - 1})
            for (int x : {0, 1, 2, knob.width - 3, knob.width - 2, knob.width - 1})
                EXPECT_EQ(knob.At(x, y), kBlack) << id << " at " << x << "," << y;
    }
    for (uint32_t id : {2000, 2003}) {
        const Bitmap& lever = Get(id);
        int drawn = 0;
        for (int y = 0; y < lever.height; ++y) {
            EXPECT_EQ(lever.At(0, y), kBlack) << id;
            EXPECT_EQ(lever.At(lever.width - 1, y), kBlack) << id;
            for (int x = 0; x < lever.width; ++x) drawn += lever.At(x, y) != kBlack;
        }
        EXPECT_GT(drawn, 10) << id << " shows no lever";
    }
}

TEST_F(McpResources, SwitchLeverPointsUpInTheFirstImageAndDownInTheSecond) {
    auto centre_row = [](const Bitmap& lever) {
        double sum = 0, count = 0;
        for (int y = 0; y < lever.height; ++y)
            for (int x = 0; x < lever.width; ++x)
                if (lever.At(x, y) != kBlack) sum += y, ++count;
        return sum / count;
    };
    EXPECT_LT(centre_row(Get(2000)), 12.5 - 2);
    EXPECT_GT(centre_row(Get(2003)), 12.5 + 2);
}

TEST_F(McpResources, FaceIsBlackExactlyInsideTheReadoutWindows) {
    const Bitmap& face = Get(1000);
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x) {
            const bool in_window = std::any_of(std::begin(kWindowBoxes), std::end(kWindowBoxes),
                                               [&](const Box& box) { return box.Contains(x, y); });
            ASSERT_EQ(face.At(x, y) == kBlack, in_window) << "at " << x << "," << y;
        }
}

TEST_F(McpResources, OverlayIsTheFacesPureWhiteAndNothingElse) {
    const Bitmap& face = Get(1000);
    const Bitmap& overlay = Get(1500);
    int white = 0;
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x) {
            ASSERT_EQ(overlay.At(x, y), face.At(x, y) == kWhite ? kWhite : kBlack) << "at " << x << "," << y;
            white += face.At(x, y) == kWhite;
        }
    EXPECT_GT(white, 2 * face.height) << "the face has no legends";
}

TEST_F(McpResources, WhiteLineTwoPixelsWideDividesTheSections) {
    const Bitmap& face = Get(1000);
    for (int y = 0; y < face.height; ++y) {
        EXPECT_EQ(face.At(133, y), kWhite) << y;
        EXPECT_EQ(face.At(134, y), kWhite) << y;
        EXPECT_NE(face.At(132, y), kWhite) << y;
        EXPECT_NE(face.At(135, y), kWhite) << y;
    }
}

// Under every light the face shows an unlit bar where the light image draws:
// one colour exactly on the bar, framed by other colours, the same on all 19.
TEST_F(McpResources, FaceHasAnUnlitBarUnderEveryLight) {
    const Bitmap& face = Get(1000);
    const Colour unlit = face.At(kLights[0].x + kBar.x, kLights[0].y + kBar.y);
    EXPECT_NE(unlit, kBlack);
    EXPECT_NE(unlit, kWhite);
    for (const Position& light : kLights) {
        for (int y = kBar.y - 1; y <= kBar.y + kBar.h; ++y)
            for (int x = kBar.x - 1; x <= kBar.x + kBar.w; ++x) {
                const Colour colour = face.At(light.x + x, light.y + y);
                if (kBar.Contains(x, y))
                    ASSERT_EQ(colour, unlit) << "light at " << light.x << "," << light.y << ", " << x << "," << y;
                else
                    ASSERT_NE(colour, unlit)
                        << "bar too large at " << light.x << "," << light.y << ", " << x << "," << y;
            }
    }
}

TEST_F(McpResources, ButtonsCarryLegends) {
    // Autopilot buttons: lettering in the upper part of the square, above the
    // bar. ND overlay buttons: lettering above the key, inside the light's square.
    const Bitmap& face = Get(1000);
    auto white_in = [&](const Box& box) {
        int count = 0;
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x) count += face.At(x, y) == kWhite;
        return count;
    };
    for (size_t i = 0; i < std::size(kLights); ++i) {
        const Position light = kLights[i];
        const Box legend =
            i < kAutopilotButtons ? Box{light.x + 2, light.y + 2, 22, 13} : Box{light.x, light.y, 26, 13};
        EXPECT_GT(white_in(legend), 6) << "no legend on the button at " << light.x << "," << light.y;
        EXPECT_EQ(white_in({light.x, light.y + kBar.y - 1, 26, kBar.h + 2}), 0) << light.x << "," << light.y;
    }
}

// No image that an icon can show covers lettering or a line of the face: the
// legends must stay readable in every state.
TEST_F(McpResources, NoIconImageHidesALegend) {
    const Bitmap& face = Get(1000);
    for (const Icon& icon : AllIcons())
        for (uint32_t id : icon.images) {
            const Bitmap& image = Get(id);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (image.At(x, y) != kBlack) {
                        ASSERT_NE(face.At(icon.at.x + x, icon.at.y + y), kWhite)
                            << id << " at " << icon.at.x + x << "," << icon.at.y + y;
                    }
        }
}

// The white lettering inside a region of the face, grouped into legends
// (pixels closer than three pixels belong to one legend), as centroids.
std::vector<std::pair<double, double>> LegendCentres(const Bitmap& face, const Box& region) {
    std::vector<std::pair<int, int>> pixels;
    for (int y = region.y; y < region.y + region.h; ++y)
        for (int x = region.x; x < region.x + region.w; ++x)
            if (face.At(x, y) == kWhite) pixels.push_back({x, y});
    std::vector<int> group(pixels.size(), -1);
    std::vector<std::pair<double, double>> centres;
    for (size_t seed = 0; seed < pixels.size(); ++seed) {
        if (group[seed] >= 0) continue;
        const int id = static_cast<int>(centres.size());
        std::vector<size_t> stack = {seed};
        group[seed] = id;
        double sx = 0, sy = 0, n = 0;
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            sx += pixels[at].first, sy += pixels[at].second, ++n;
            for (size_t other = 0; other < pixels.size(); ++other)
                if (group[other] < 0 && std::abs(pixels[other].first - pixels[at].first) <= 2 &&
                    std::abs(pixels[other].second - pixels[at].second) <= 2) {
                    group[other] = id;
                    stack.push_back(other);
                }
        }
        centres.push_back({sx / n + 0.5, sy / n + 0.5});
    }
    return centres;
}

// Angle clockwise from straight up, in degrees.
double Bearing(double dx, double dy) { return std::atan2(dx, -dy) * 180.0 / std::numbers::pi; }

// The brightest pixels of a knob picture are its index line; their centroid
// gives the direction it points in.
double PointerBearing(const Bitmap& knob) {
    auto luminance = [](Colour c) { return c.r + c.g + c.b; };
    int brightest = 0;
    for (const Colour& c : knob.pixels) brightest = std::max(brightest, luminance(c));
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < knob.height; ++y)
        for (int x = 0; x < knob.width; ++x)
            if (luminance(knob.At(x, y)) == brightest) sx += x + 0.5, sy += y + 0.5, ++n;
    return Bearing(sx / n - knob.width / 2.0, sy / n - knob.height / 2.0);
}

struct KnobCase {
    const char* name;
    Position at;                   // element position
    Box legends;                   // the face region holding its position legends
    std::vector<uint32_t> images;  // in position order, left to right over the top
};

void PrintTo(const KnobCase& knob, std::ostream* out) { *out << knob.name << " knob"; }

class McpKnobPictures : public McpResources, public ::testing::WithParamInterface<KnobCase> {};

TEST_P(McpKnobPictures, EachPicturePointsAtItsPositionsLegend) {
    const KnobCase& knob = GetParam();
    const double cx = knob.at.x + kKnobImage.width / 2.0, cy = knob.at.y + kKnobImage.height / 2.0;
    std::vector<double> legends;
    for (const auto& [x, y] : LegendCentres(Get(1000), knob.legends)) legends.push_back(Bearing(x - cx, y - cy));
    ASSERT_EQ(legends.size(), knob.images.size()) << "legends found around the " << knob.name << " knob";
    std::sort(legends.begin(), legends.end());
    for (size_t i = 0; i < knob.images.size(); ++i)
        EXPECT_NEAR(PointerBearing(Get(knob.images[i])), legends[i], 12.0) << knob.images[i];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Knobs, McpKnobPictures,
    ::testing::Values(KnobCase{"MapMode", CornerOf(kMcpMapModeKnob), {0, 20, 57, 42}, {2200, 2203, 2206}},
                      KnobCase{"Range", CornerOf(kMcpRangeKnob), {57, 22, 58, 40},
                               {2100, 2103, 2106, 2109, 2112, 2115, 2118}}),
    [](const ::testing::TestParamInfo<KnobCase>& param) { return std::string(param.param.name); });
// clang-format on

}  // namespace
