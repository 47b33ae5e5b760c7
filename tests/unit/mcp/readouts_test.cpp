// Readout window texts and returned values, the buffer limit, and the
// windows' wiring to their host variables.
#include <cmath>
#include <limits>

#include "mcp/readouts.h"
#include "mcp_fixture.h"

namespace {

using namespace mcp_test;

// A window record with a host buffer of `capacity` bytes inside a larger
// array filled with '#', so that a write past the capacity shows.
struct Window {
    explicit Window(uint32_t capacity, double second_variable = 0.0) {
        memset(storage, '#', sizeof storage);
        element.text = storage;
        element.text_capacity = capacity;
        element.sources[1].value = second_variable;
    }
    std::string Text() const { return std::string(storage, strnlen(storage, element.text_capacity)); }
    bool UntouchedFrom(size_t offset) const {
        for (size_t i = offset; i < sizeof storage; ++i)
            if (storage[i] != '#') return false;
        return true;
    }
    char storage[32];
    StringElement element{};
};

struct ReadoutCase {
    const char* window;
    ReadoutCallback callback;
    SpeedDisplayMode mode;
    double value;  // the first variable, handed to the callback
    double mach;   // the second variable (IAS/MCH window)
    const char* text;
    double returned;
};

void PrintTo(const ReadoutCase& c, std::ostream* out) { *out << c.window << " " << c.value << "/" << c.mach; }

class ReadoutText : public testing::TestWithParam<ReadoutCase> {
protected:
    void TearDown() override { gMcp = kMcpStateAtLoad; }
};

TEST_P(ReadoutText, WritesTheWholeTextAndReturnsTheValueShown) {
    const ReadoutCase& c = GetParam();
    gMcp.speed_display_mode = c.mode;
    Window window(kReadoutTextRoom, c.mach);
    double returned = c.callback(c.value, &window.element);
    EXPECT_EQ(window.Text(), c.text);
    EXPECT_EQ(returned, c.returned);
    EXPECT_TRUE(window.UntouchedFrom(kReadoutTextRoom));
}

constexpr SpeedDisplayMode IAS = kSpeedIas, MACH = kSpeedMach;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, ReadoutText, testing::Values(
    ReadoutCase{"HDG", HeadingReadout, IAS, 0.0,     0, "000",  0.0},
    ReadoutCase{"HDG", HeadingReadout, IAS, 0.49,    0, "000",  0.49},
    ReadoutCase{"HDG", HeadingReadout, IAS, 0.5,     0, "001",  0.5},
    ReadoutCase{"HDG", HeadingReadout, IAS, 359.4,   0, "359",  359.4},
    ReadoutCase{"HDG", HeadingReadout, IAS, 359.5,   0, "360",  359.5},
    ReadoutCase{"HDG", HeadingReadout, IAS, 999.5,   0, "1000", 999.5},
    ReadoutCase{"HDG", HeadingReadout, IAS, -0.5,    0, "-01",  -0.5},   // halves away from zero below 0 too
    ReadoutCase{"HDG", HeadingReadout, IAS, -0.49,   0, "000",  -0.49},
    ReadoutCase{"ALT", AltitudeReadout, IAS, 500,    0, "00500",  500},
    ReadoutCase{"ALT", AltitudeReadout, IAS, 35000.5, 0, "35001", 35000.5},
    ReadoutCase{"ALT", AltitudeReadout, IAS, 99999.5, 0, "100000", 99999.5},
    ReadoutCase{"IAS", SpeedReadout, IAS, 99.9,      0.5, "099",  99.9},
    ReadoutCase{"IAS", SpeedReadout, IAS, 250.9,     0.5, "250",  250.9},
    ReadoutCase{"IAS", SpeedReadout, IAS, 1000,      0.5, "1000", 1000},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      0,     ".00",  0},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      0.05,  ".05",  0.05},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      0.58,  ".58",  0.58},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      0.785, ".79",  0.785},  // x 101, not x 100
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      0.99,  ".99",  0.99},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      100.0 / 101.0, ".100", 100.0 / 101.0},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      0.995, ".100", 0.995},
    ReadoutCase{"MCH", SpeedReadout, MACH, 250,      1.0,   ".101", 1.0},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, 0,       0, " 0000",  0},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, 1500.9,  0, " 1500",  1500.9},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -0.5,    0, "-0000",  -0.5},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -500,    0, "-0500",  -500},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -999,    0, "-0999",  -999},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -999.5,  0, "-999",   -999.5},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -1000,   0, "-1000",  -1000},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -1500.7, 0, "-1500",  -1500.7},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, 10000,   0, " 10000", 10000},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -10000,  0, "-10000", -10000},
    ReadoutCase{"CRS", CourseReadout, IAS, 5.9,   0, "005", 5.9},
    ReadoutCase{"CRS", CourseReadout, IAS, 359.9, 0, "359", 359.9},
    // Values no host variable here reaches stop at the ends of the 32-bit range.
    ReadoutCase{"HDG", HeadingReadout, IAS, 1e12,  0, "2147483647",  1e12},
    ReadoutCase{"ALT", AltitudeReadout, IAS, -1e12, 0, "-2147483648", -1e12},
    ReadoutCase{"VS", VerticalSpeedReadout, IAS, -1e12, 0, "-2147483648", -1e12},
    ReadoutCase{"CRS", CourseReadout, IAS, std::numeric_limits<double>::infinity(), 0, "2147483647",
                std::numeric_limits<double>::infinity()},
    ReadoutCase{"MCH", SpeedReadout, MACH, 0, 1e300, ".2147483647", 1e300}));
// clang-format on

TEST(ReadoutNaN, ShowsZero) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    Window window(kReadoutTextRoom);
    EXPECT_TRUE(std::isnan(CourseReadout(nan, &window.element)));
    EXPECT_EQ(window.Text(), "000");
    EXPECT_TRUE(std::isnan(VerticalSpeedReadout(nan, &window.element)));
    EXPECT_EQ(window.Text(), " 0000");
}

// A buffer too small for the whole text gets an empty text: a cut number
// would show another value. Nothing is written at or past the capacity.
struct SmallBufferCase {
    uint32_t capacity;
    ReadoutCallback callback;
    double value;
    const char* text;
};

void PrintTo(const SmallBufferCase& c, std::ostream* out) { *out << c.capacity << " bytes, " << c.value; }

class SmallBuffer : public testing::TestWithParam<SmallBufferCase> {};

TEST_P(SmallBuffer, WritesWholeTextOrNothing) {
    const SmallBufferCase& c = GetParam();
    Window window(c.capacity);
    c.callback(c.value, &window.element);
    EXPECT_TRUE(window.UntouchedFrom(c.capacity)) << "capacity " << c.capacity;
    if (c.capacity > 0) {
        EXPECT_EQ(window.Text(), c.text) << "capacity " << c.capacity;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Capacities, SmallBuffer,
                         testing::Values(SmallBufferCase{4, HeadingReadout, 359.4, "359"},   // exactly fits
                                         SmallBufferCase{4, HeadingReadout, 999.5, ""},      // "1000" does not
                                         SmallBufferCase{6, AltitudeReadout, 99999.5, ""},
                                         SmallBufferCase{6, VerticalSpeedReadout, -10000, ""},
                                         SmallBufferCase{6, VerticalSpeedReadout, -9999, "-9999"},
                                         SmallBufferCase{1, CourseReadout, 5.0, ""},
                                         SmallBufferCase{0, CourseReadout, 5.0, ""}));
// clang-format on

// Without a buffer a window writes nothing and still returns the value
// shown: with no text pointer (whatever the capacity says) the element record
// stays as it was; with a capacity of 0 the memory at the pointer stays as it was.
TEST(NoBuffer, WritesNothing) {
    const std::pair<const char*, ReadoutCallback> windows[] = {{"HDG", HeadingReadout},
                                                               {"ALT", AltitudeReadout},
                                                               {"IAS/MCH", SpeedReadout},
                                                               {"VS", VerticalSpeedReadout},
                                                               {"CRS", CourseReadout}};
    for (auto [name, callback] : windows) {
        for (SpeedDisplayMode mode : {IAS, MACH}) {
            SCOPED_TRACE(std::string(name) + (mode == MACH ? ", Mach mode" : ", IAS mode"));
            gMcp.speed_display_mode = mode;
            const double shown = callback == SpeedReadout && mode == MACH ? 0.5 : 123.0;

            StringElement element{};
            element.text_capacity = kReadoutTextRoom;
            element.sources[1].value = 0.5;
            StringElement before;
            memcpy(&before, &element, sizeof element);
            EXPECT_EQ(callback(123.0, &element), shown);
            EXPECT_EQ(memcmp(&element, &before, sizeof element), 0) << "the element record changed";

            Window window(0, 0.5);
            EXPECT_EQ(callback(123.0, &window.element), shown);
            EXPECT_TRUE(window.UntouchedFrom(0));
        }
    }
    gMcp = kMcpStateAtLoad;
}

// Through the host: each window shows its own variable by its own rule (the
// fractions tell HDG's rounding from CRS's truncation), and the IAS/MCH
// window in Mach mode shows the selected Mach number though the host hands it
// the selected airspeed as well.
TEST_F(McpTest, WindowsShowTheirHostVariables) {
    gauge_->Install();
    host_.variables = {{kVarSelectedHeading, 270.6}, {kVarSelectedAltitude, 12000.0},     {kVarSelectedAirspeed, 180.0},
                       {kVarSelectedMach, 0.62},     {kVarSelectedVerticalSpeed, -800.0}, {kVarSelectedCourse, 93.6},
                       {kVarAltitudeSecond, 5.0}};
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(kHdgWindow), "271");
    EXPECT_EQ(gauge_->Text(kAltWindow), "12000");
    EXPECT_EQ(gauge_->Text(kSpeedWindow), "180");
    EXPECT_EQ(gauge_->Text(kVertSpdWindow), "-0800");
    EXPECT_EQ(gauge_->Text(kCrsWindow), "093");
    Click(kMchButton);
    EXPECT_EQ(gauge_->Text(kSpeedWindow), "180") << "until the next evaluation";
    gauge_->Update();
    EXPECT_EQ(gauge_->Text(kSpeedWindow), ".62");
    gauge_->Kill();
}

}  // namespace
