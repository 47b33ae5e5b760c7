// The slot reading rules and bounded slot writes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "frame/slot_text.h"

namespace {

// A slot holding text (at most 10 bytes), zero bytes after it.
PassDataSlot Slot(const std::string& text) {
    PassDataSlot slot{};
    memcpy(slot.text, text.data(), text.size() < kSlotSize ? text.size() : kSlotSize);
    return slot;
}

struct DecimalCase {
    const char* text;
    size_t position;
    int32_t expected;
};

void PrintTo(const DecimalCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class DecimalRule : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalRule, ReadsValue) {
    const DecimalCase& c = GetParam();
    EXPECT_EQ(ReadSlotDecimal(Slot(c.text), c.position), c.expected) << '"' << c.text << '"';
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, DecimalRule,
                         testing::Values(DecimalCase{"Range=320", 6, 320},
                                         DecimalCase{"", 6, 0},                 // empty slot
                                         DecimalCase{"MapMode=", 8, 0},         // no digit
                                         DecimalCase{"MapMode=x1", 8, 0},       // non-digit first
                                         DecimalCase{"NDMode=-1", 7, -1},       // sign
                                         DecimalCase{"NDMode=+2", 7, 2},
                                         DecimalCase{"NDMode=+-2", 7, 0},       // one sign only
                                         DecimalCase{"Range= \t80", 6, 80},     // leading blanks
                                         DecimalCase{"Range=080", 6, 80},       // leading zeros
                                         DecimalCase{"Range=15x9", 6, 15},      // stops at non-digit
                                         DecimalCase{"Range=1234", 6, 1234},    // no NUL in ten bytes
                                         DecimalCase{"NDMode=- 1", 7, 0}));     // blank after the sign

TEST(DecimalRule, NeverReadsPastTheTenthByte) {
    // Ten digits fill the slot; the bytes after it in memory are digits too
    // and must not be taken.
    struct {
        PassDataSlot slot;
        // clang-format on
        char after[6];
    } memory{};
    memcpy(memory.slot.text, "Range=9999", 10);
    memcpy(memory.after, "99999", 6);
    EXPECT_EQ(ReadSlotDecimal(memory.slot, 6), 9999);
}

TEST(DecimalRule, NegativeTextGivesTwosComplementWhenStoredUnsigned) {
    uint32_t range = static_cast<uint32_t>(ReadSlotDecimal(Slot("Range=-40"), 6));
    EXPECT_EQ(range, 4294967256u);  // 2^32 - 40
}

struct HexCase {
    const char* text;
    bool found;
    uint32_t expected;  // when found
};

void PrintTo(const HexCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class HexRule : public testing::TestWithParam<HexCase> {};

TEST_P(HexRule, ReadsValueOrKeepsOld) {
    const HexCase& c = GetParam();
    uint32_t value = 0xABCD;
    EXPECT_EQ(ReadSlotHexadecimal(Slot(c.text), 5, &value), c.found) << '"' << c.text << '"';
    EXPECT_EQ(value, c.found ? c.expected : 0xABCDu) << '"' << c.text << '"';
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, HexRule,
                         testing::Values(HexCase{"Item=0x1E", true, 0x1E},
                                         HexCase{"Item=0X1e", true, 0x1E},      // either case
                                         HexCase{"Item=1F", true, 0x1F},        // no prefix
                                         HexCase{"Item= 0x07", true, 0x07},     // leading blank
                                         HexCase{"Item=0x3E", true, 0x3E},
                                         HexCase{"Item=0xFFF", true, 0xFFF},    // no NUL in ten bytes
                                         HexCase{"Item=-0x1", true, 0xFFFFFFFFu},
                                         HexCase{"Item=", false, 0},            // empty value
                                         HexCase{"", false, 0},                 // empty slot
                                         HexCase{"Item=0x", false, 0},          // prefix, no digit
                                         HexCase{"Item=zz", false, 0},          // letters, no digit
                                         HexCase{"Item=0xzz", false, 0}));
// clang-format on

// A slot's text ends at its NUL even when the bytes after it could carry the
// number on: another party's shorter text leaves the old bytes behind.
TEST(SlotRead, StopsAtTheNul) {
    struct Row {
        std::string bytes;  // all ten bytes of the slot
        size_t position;
        int32_t decimal;
        bool hexadecimal_found;
        uint32_t hexadecimal;  // when found
    };
    // clang-format off
    const Row rows[] = {
        {std::string("Range=3\0" "20", 10),   6, 3,  true,  0x3},
        {std::string("Range=\0" "320", 10),   6, 0,  false, 0},
        {std::string("Range=-\0" "40", 10),   6, 0,  false, 0},   // a sign and then the end
        {std::string("Range= \0" "40", 10),   6, 0,  false, 0},   // a blank and then the end
        {std::string("Item=0\0" "x1E", 10),   5, 0,  true,  0x0}, // "0" alone, not a "0x" prefix
        {std::string("Item=0x\0" "1E", 10),   5, 0,  false, 0},   // the prefix and then the end
        {std::string("Item=1\0" "F\0\0", 10), 5, 1, true,  0x1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.bytes.c_str()) + " | " + row.bytes.substr(strlen(row.bytes.c_str()) + 1));
        PassDataSlot slot;
        memcpy(slot.text, row.bytes.data(), kSlotSize);
        EXPECT_EQ(ReadSlotDecimal(slot, row.position), row.decimal);
        uint32_t value = 0xABCD;
        EXPECT_EQ(ReadSlotHexadecimal(slot, row.position, &value), row.hexadecimal_found);
        EXPECT_EQ(value, row.hexadecimal_found ? row.hexadecimal : 0xABCDu);
    }
}

TEST(SlotWrite, WritesDigitsAndOneNulLeavingTheRest) {
    PassDataSlot slot = Slot("Range=320");
    EXPECT_TRUE(WriteSlotValue(slot, 6, "%03d", 40));
    EXPECT_EQ(std::string(slot.text, 10), std::string("Range=040\0", 10));

    slot = Slot("Item=0x1E");
    EXPECT_TRUE(WriteSlotValue(slot, 7, "%02X", 0x0A));
    EXPECT_EQ(std::string(slot.text, 10), std::string("Item=0x0A\0", 10));

    // A shorter value leaves the old bytes after its NUL untouched.
    slot = Slot("Range=640");
    EXPECT_TRUE(WriteSlotValue(slot, 6, "%d", 5));
    EXPECT_EQ(std::string(slot.text, 10), std::string("Range=5\0"
                                                      "0\0",
                                                      10));
}

TEST(SlotWrite, TooLongValueKeepsInsideTheSlot) {
    struct {
        PassDataSlot slot;
        char guard[8];
    } memory{};
    memcpy(memory.slot.text, "Range=320", 10);
    memset(memory.guard, '#', sizeof memory.guard);

    // Four digits fill the slot exactly: no room for the NUL, which is dropped.
    EXPECT_FALSE(WriteSlotValue(memory.slot, 6, "%03d", 1280));
    EXPECT_EQ(std::string(memory.slot.text, 10), "Range=1280");
    EXPECT_EQ(ReadSlotDecimal(memory.slot, 6), 1280);

    // More digits than fit: only those that fit are written.
    EXPECT_FALSE(WriteSlotValue(memory.slot, 6, "%d", 2147483647));
    EXPECT_EQ(std::string(memory.slot.text, 10), "Range=2147");
    EXPECT_EQ(std::string(memory.guard, 8), "########");

    EXPECT_FALSE(WriteSlotValue(memory.slot, 10, "%d", 1));  // position past the slot
    EXPECT_EQ(std::string(memory.guard, 8), "########");
}

TEST(SlotWrite, WhatFitsReadsBackAsTheValueWritten) {
    const int32_t values[] = {0, 7, 10, 99, 320, 640, 999, -5, -99};
    for (int32_t value : values) {
        PassDataSlot slot = Slot("Range=320");
        ASSERT_TRUE(WriteSlotValue(slot, 6, "%03d", value)) << value;
        EXPECT_EQ(ReadSlotDecimal(slot, 6), value);
    }
    for (uint32_t item = 0; item <= 0xFF; ++item) {
        PassDataSlot slot = Slot("Item=0x1E");
        ASSERT_TRUE(WriteSlotValue(slot, 7, "%02X", static_cast<int32_t>(item)));
        uint32_t read = 0xDEAD;
        ASSERT_TRUE(ReadSlotHexadecimal(slot, 5, &read));
        EXPECT_EQ(read, item);
    }
}

}  // namespace
