// A slot's text as the hosts and tools show it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "frame/slot_display.h"

namespace {

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(ShowSlotText, ShowsTheTextUpToItsNulAndEscapesTheRest) {
    const struct {
        std::string bytes;
        size_t available;
        std::string text;
    } rows[] = {
        {std::string("Range=320\0", 10), 10, "Range=320"},
        {std::string(10, '\0'), 10, ""},
        {"ABCDEFGHIJKL", 12, "ABCDEFGHIJ"},  // no NUL: ten bytes only
        {std::string("A\x01\xff\\ ~\x7f", 7), 7, "A\\x01\\xFF\\x5C ~\\x7F"},
        // clang-format off
        {"Item=0x1F", 3, "Ite"},                                 // a slot cut short by its block's end
        {std::string(10, '\x80'), 10, Repeated("\\x80", 10)},   // the longest text there is
        // clang-format on
    };
    for (const auto& row : rows) {
        char text[kShownSlotTextSize];
        memset(text, 'x', sizeof text);
        const size_t length = ShowSlotText(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.available, text);
        EXPECT_EQ(std::string(text), row.text);
        EXPECT_EQ(length, row.text.size());
    }
}

}  // namespace
