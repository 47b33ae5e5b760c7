// Escaping of input quoted in messages.
#include <gtest/gtest.h>

#include <string>

#include "common/printable.h"

namespace panel {
namespace {

TEST(PrintableTest, EscapesControlAndNonAsciiBytesOnly) {
    // Each case pairs a raw input with its expected escaped form.
    const struct {
        std::string text;
        std::string printable;
    } kCases[] = {
        {"gauge MCP 0 0", "gauge MCP 0 0"},
        {"~ !\"#/\\:", "~ !\"#/\\:"},  // printable ASCII, the backslash too, stays
        {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"\x7f\x80\xff", "\\x7F\\x80\\xFF"},
        {"caf\xc3\xa9", "caf\\xC3\\xA9"},
        {"", ""},
    };
    // Escapes use \x and two uppercase hex digits. A NUL inside the string, given its length
    // explicitly, is escaped rather than ending the text.
    for (const auto& c : kCases) {
        EXPECT_EQ(Printable(c.text), c.printable) << testing::PrintToString(c.text);
        // Escaped output contains only printable ASCII, so escaping it again must return it
        // unchanged.
        EXPECT_EQ(Printable(c.printable), c.printable) << "escaping twice changes nothing";
    }
}

}  // namespace
}  // namespace panel
