// Reference pictures of the default panel: each scenario in reference/ is run
// through the panel host program and its PNG compared pixel for pixel with
// the committed one. After a deliberate change to the drawing or to a
// module's artwork, refresh them (and look at them) with
//   GAUGE_REFRESH_REFERENCES=1 ctest --test-dir <build> -R HostReference
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/picture/png_io.h"
#include "tests/integration/host/panel_process.h"

namespace panel {
namespace {

struct Reference {
    const char* name;  // reference/<name>.txt writes <name>.png
    int scale;
};

void PrintTo(const Reference& reference, std::ostream* out) {
    *out << reference.name << " at scale " << reference.scale;
}

class HostReference : public testing::TestWithParam<Reference> {};

TEST_P(HostReference, PictureMatchesPixelForPixel) {
    const std::string name = GetParam().name;
    const std::string source = std::string(REFERENCE_DIR) + "/" + name;
    std::ifstream script_file(source + ".txt");
    ASSERT_TRUE(script_file) << source << ".txt";
    const std::string script((std::istreambuf_iterator<char>(script_file)), std::istreambuf_iterator<char>());
    const std::string out_dir = ScratchDir() + "/" + name;
    std::filesystem::create_directories(out_dir);
    const PanelRun run = RunPanelHost(script, {"--png-dir", out_dir, "--scale", std::to_string(GetParam().scale)});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string drawn = out_dir + "/" + name + ".png";

    const char* refresh = getenv("GAUGE_REFRESH_REFERENCES");
    if (refresh != nullptr && std::string(refresh) == "1") {
        std::filesystem::copy_file(drawn, source + ".png", std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "refreshed " << source << ".png";
    }

    Framebuffer expected, actual;
    std::string error;
    ASSERT_TRUE(ReadPng(source + ".png", &expected, &error)) << error << " (refresh the references)";
    ASSERT_TRUE(ReadPng(drawn, &actual, &error)) << error;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    size_t differing = 0;
    int32_t first_x = -1, first_y = -1;
    for (int32_t y = 0; y < actual.height; ++y)
        for (int32_t x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
    EXPECT_EQ(differing, 0u) << "first at " << first_x << "," << first_y << "; the new picture is " << drawn;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Panel, HostReference,
                         testing::Values(Reference{"day", 1}, Reference{"night", 1}, Reference{"failure", 1},
                                         Reference{"knobs", 2}, Reference{"lights", 1}),
                         [](const testing::TestParamInfo<Reference>& param) { return std::string(param.param.name); });
// clang-format on

}  // namespace
}  // namespace panel
