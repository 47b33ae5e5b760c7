// The direct integer formatter against snprintf, byte for byte: every format
// the modules pass, the neighbouring formats it must recognise or hand on,
// over a wide set of values and every buffer size up to past the longest text.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/posix/integer_format.h"
#include "platform/text_format.h"

namespace {

// Values around every length change of a decimal or hexadecimal text, the
// ends of the range, every readout value and a spread across all 32 bits.
std::vector<int32_t> Values() {
    std::vector<int32_t> values = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
    for (int64_t step : {int64_t{10}, int64_t{16}}) {
        for (int64_t power = step; power <= INT_MAX; power *= step) {
            for (int64_t near : {power - 1, power, power + 1}) {
                values.push_back(static_cast<int32_t>(near));
                values.push_back(static_cast<int32_t>(-near));
            }
        }
    }
    for (int32_t value = -1100; value <= 1100; ++value) values.push_back(value);
    uint32_t spread = 12345u;
    for (int i = 0; i < 4000; ++i) {
        spread = spread * 1664525u + 1013904223u;
        values.push_back(static_cast<int32_t>(spread));
    }
    return values;
}

// Each takes one int and nothing else, as the formatter's contract asks.
const char* const kFormats[] = {
    // What the modules pass.
    "%d",
    "%02d",
    "%03d",
    "%04d",
    "%05d",
    "%02X",
    // The same family at its edges: no width, widths around the longest
    // text and the buffer, the widest width formatted directly, zero flags
    // repeated before the width.
    "%X",
    "%0d",
    "%0X",
    "%01d",
    "%010d",
    "%011d",
    "%012d",
    "%015d",
    "%016d",
    "%017d",
    "%08X",
    "%09X",
    "%016X",
    "%020X",
    "%099d",
    "%00d",
    "%000X",
    "%005d",
    "%0007X",
    // Near misses that snprintf must format: other flags, no zero flag, a
    // precision, other conversions, text around the conversion, widths too
    // long to take directly (the last one beyond an int, which snprintf
    // refuses).
    "%5d",
    "%-5d",
    "%-05d",
    "%+d",
    "%+05d",
    "% d",
    "% 05d",
    "%.3d",
    "%05.3d",
    "%x",
    "%02x",
    "%i",
    "%u",
    "%o",
    "[%d]",
    "%d%%",
    "%03d ",
    "x%02X",
    "%%",
    "",
    "%0100d",
    "%00100X",
    "%04294967296d",
};

// Sizes 0 to 24 cut every text without a width (eleven characters at most)
// at every place, and reach past the seam's 16-byte buffer.
constexpr size_t kLargestSize = 24;
constexpr unsigned char kUntouched = 0xA5;

class IntegerFormat : public testing::TestWithParam<const char*> {};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

TEST_P(IntegerFormat, GivesSnprintfsBytesAndLengthForEveryValueAndSize) {
    const char* format = GetParam();
    for (int32_t value : Values()) {
        for (size_t size = 0; size <= kLargestSize; ++size) {
            char expected[kLargestSize + 8];
            char actual[kLargestSize + 8];
            memset(expected, kUntouched, sizeof expected);
            memset(actual, kUntouched, sizeof actual);
            int expected_length = snprintf(expected, size, format, value);
            int actual_length = FormatInteger(actual, size, format, value);
            // The whole array, so that a byte written past size shows too.
            ASSERT_TRUE(expected_length == actual_length && memcmp(expected, actual, sizeof actual) == 0)
                << "value " << value << ", size " << size << ": snprintf gave " << expected_length << " \""
                << std::string(expected, strnlen(expected, size)) << "\", FormatInteger gave " << actual_length << " \""
                << std::string(actual, strnlen(actual, size)) << '"';
        }
    }
}

// The seam formats into its fixed buffer and returns the characters kept,
// an empty text when snprintf refuses the format.
TEST_P(IntegerFormat, SeamKeepsWhatFitsItsBufferAndCountsIt) {
    const char* format = GetParam();
    for (int32_t value : Values()) {
        char expected[kFormatBufferSize];
        char actual[kFormatBufferSize];
        if (snprintf(expected, sizeof expected, format, value) < 0) expected[0] = '\0';
        int32_t kept = static_cast<int32_t>(strlen(expected));
        memset(actual, kUntouched, sizeof actual);
        ASSERT_EQ(PlatformFormatInteger(actual, format, value), kept) << "value " << value;
        ASSERT_EQ(memcmp(expected, actual, static_cast<size_t>(kept) + 1), 0) << "value " << value;
    }
}

#pragma GCC diagnostic pop

// clang-format off
INSTANTIATE_TEST_SUITE_P(Formats, IntegerFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // Test names may hold only letters, digits and '_'.
                             std::string name = std::to_string(param.index) + "_";
                             // clang-format on
                             for (const char* c = param.param; *c != '\0'; ++c) {
                                 if ((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))
                                     name += *c;
                                 else
                                     name += '_';
                             }
                             return name;
                         });

}  // namespace
