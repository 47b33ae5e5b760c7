// The command-file tokenizer and verb lookup shared by scenario scripts, case
// files and panel files: words, quoted texts, comments, the text that ends a
// line, and the reasons a line is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/commands/command_line.h"

namespace panel {
namespace {

// Next returns false both at the end of the line and on a malformed text; only error tells the two
// apart. The words read before a failure are still returned.
std::vector<std::string> AllWords(const std::string& line, std::string* error = nullptr) {
    CommandLine words(line);
    std::vector<std::string> found;
    for (std::string word; words.Next(&word);) found.push_back(word);
    // Read after the loop, because the reason is only known once Next has stopped.
    if (error != nullptr) *error = words.error();
    return found;
}

using Words = std::vector<std::string>;

TEST(CommandLineTest, WordsQuotedTextsAndComments) {
    // Tabs, runs of blanks and a trailing carriage return all separate words and add none.
    EXPECT_EQ(AllWords("  click\tMCP  10 20\r"), (Words{"click", "MCP", "10", "20"}));
    // "#" ends the line even straight after a digit with no blank before it, so "13" is never
    // read.
    EXPECT_EQ(AllWords("var 107 12#x 13"), (Words{"var", "107", "12"})) << "# anywhere outside a text";
    EXPECT_EQ(AllWords("a b\"c d"), (Words{"a", "b\"c", "d"})) << "a quote inside a word is a character";
    // An empty quoted text is a word of its own, and "#" inside quotes is kept as a character.
    EXPECT_EQ(AllWords(R"(x "a b # c" "" y)"), (Words{"x", "a b # c", "", "y"}));
    // The escapes give a NUL, a backslash, a quote and the two bytes written in hexadecimal, five
    // bytes in all. The length is passed because a C string would stop at the NUL.
    EXPECT_EQ(AllWords(R"("\0\\\"\x41\x7e" # note)"), (Words{std::string("\0\\\"A~", 5)}));
    // A comment-only line and an empty line both give no words.
    EXPECT_EQ(AllWords("# only a comment"), Words{});
    EXPECT_EQ(AllWords(""), Words{});
}

struct BadText {
    const char* line;
    // The exact reason expected. "\x" with fewer than two hexadecimal digits after it is reported
    // as an unknown escape, and a closing quote followed by anything but a blank is refused.
    const char* error;
};

void PrintTo(const BadText& bad, std::ostream* out) { *out << testing::PrintToString(std::string(bad.line)); }

class MalformedText : public testing::TestWithParam<BadText> {};

// Only the error is checked; the words read before it are dropped.
TEST_P(MalformedText, StopsTheWordsWithAReason) {
    std::string error;
    AllWords(GetParam().line, &error);
    EXPECT_EQ(error, GetParam().error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedText,
    testing::Values(BadText{R"(a "open)", "unterminated text"},
                    BadText{R"(a "end\)", "unterminated escape"},
                    BadText{R"("\q")", R"(unknown escape \q (known: \0 \\ \" \xNN))"},
                    BadText{R"("\x4")", R"(unknown escape \x (known: \0 \\ \" \xNN))"},
                    BadText{R"("\xG0")", R"(unknown escape \x (known: \0 \\ \" \xNN))"},
                    BadText{R"("ab"cd)", "a quoted text must be followed by a blank"}));
// clang-format on

// The text after a verb's words, read after the first word.
struct RestCase {
    // Its first word is read and set aside before the rest is taken.
    const char* line;
    // kLiteral keeps everything after the one blank that follows the word, "#" and trailing blanks
    // included, unless the first non-blank is a quote. kTrimmed drops the blanks at both ends and
    // a comment.
    RestOfLine kind;
    // What Rest must return: kTrimmed refuses an empty rest, kLiteral accepts one, and a quoted
    // text followed by another word is refused.
    bool read;
    // Checked even when Rest fails: the refused "w \"a\" b" still leaves "a".
    const char* text;
};

void PrintTo(const RestCase& rest, std::ostream* out) { *out << testing::PrintToString(std::string(rest.line)); }

class RestOfTheLine : public testing::TestWithParam<RestCase> {};

TEST_P(RestOfTheLine, IsTakenAsItsKindSays) {
    CommandLine words(GetParam().line);
    std::string first, text;
    ASSERT_TRUE(words.Next(&first));
    EXPECT_EQ(words.Rest(GetParam().kind, &text), GetParam().read) << words.error();
    EXPECT_EQ(text, GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, RestOfTheLine,
    testing::Values(RestCase{"w Range=#8 ", RestOfLine::kLiteral, true, "Range=#8 "},
                    RestCase{"w  two  blanks", RestOfLine::kLiteral, true, " two  blanks"},
                    RestCase{"w", RestOfLine::kLiteral, true, ""},
                    RestCase{"w ", RestOfLine::kLiteral, true, ""},
                    RestCase{"w   \"a#b\"  # note", RestOfLine::kLiteral, true, "a#b"},
                    RestCase{"w \"a\" b", RestOfLine::kLiteral, false, "a"},
                    RestCase{"p  out dir/x.png  # note", RestOfLine::kTrimmed, true, "out dir/x.png"},
                    RestCase{"p \"x #1.png\"", RestOfLine::kTrimmed, true, "x #1.png"},
                    RestCase{"p   # nothing", RestOfLine::kTrimmed, false, ""},
                    RestCase{"p", RestOfLine::kTrimmed, false, ""}));
// clang-format on

struct Tally {
    // The arguments last handed to Take.
    std::vector<std::string> seen;
    std::string error;
};

// Accepts any arguments and keeps them. Every row shares it as its parse function, so a test can
// check that the row returned points to it.
bool Take(const std::vector<std::string>& arguments, Tally& tally) {
    tally.seen = arguments;
    return true;
}

// Each row holds a name, its word counts and line ending, the usage shown in "expected" errors,
// and its parse function. The first count is the words required and the second the optional words
// after them, so "some" takes one to three words and kAnyNumber lifts the limit.
const Verb<Tally> kFirst[] = {
    {"pair", {2, 0, RestOfLine::kNone}, "pair A B", Take},
    {"some", {1, 2, RestOfLine::kNone}, "some A [B [C]]", Take},
    {"list", {0, kAnyNumber, RestOfLine::kNone}, "list [A ...]", Take},
    {"text", {1, 0, RestOfLine::kLiteral}, "text A TEXT", Take},
};
// The trimmed rest of a "name" line is its one argument and must not be empty.
const Verb<Tally> kSecond[] = {
    {"pair", {0, 0, RestOfLine::kNone}, "pair", Take},  // hidden by the first table's
    {"name", {0, 0, RestOfLine::kTrimmed}, "name NAME", Take},
};

struct VerbCase {
    const char* line;
    const char* verb;  // null: refused or blank
    Words arguments;
    const char* error;
};

void PrintTo(const VerbCase& verb, std::ostream* out) { *out << testing::PrintToString(std::string(verb.line)); }

class ReadingAVerb : public testing::TestWithParam<VerbCase> {};

TEST_P(ReadingAVerb, FindsItsRowAndArguments) {
    const VerbCase& row = GetParam();
    std::vector<std::string> arguments;
    std::string error;
    // The tables are searched in the order given, so "pair 1 2" finds the first table's two-word
    // row, not the second's row that takes no words.
    const Verb<Tally>* verb = ReadVerb<Tally>(row.line, {kFirst, kSecond}, true, &arguments, &error);
    // A comment-only line gives no verb and an empty error; a refused line gives no verb and its
    // reason.
    if (row.verb == nullptr) {
        EXPECT_EQ(verb, nullptr);
        // An unknown verb's reason lists the names of both tables in order, the repeated "pair"
        // only once.
        EXPECT_EQ(error, row.error);
        return;
    }
    ASSERT_NE(verb, nullptr) << error;
    EXPECT_STREQ(verb->name, row.verb);
    EXPECT_EQ(verb->parse, &Take);
    // For "text", the literal rest is the last argument: "a # b " after "1", with its comment and
    // trailing blank kept.
    EXPECT_EQ(arguments, row.arguments);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingAVerb,
    testing::Values(
        VerbCase{"pair 1 2", "pair", {"1", "2"}, ""},
        VerbCase{"some 1", "some", {"1"}, ""},
        VerbCase{"some 1 2 3", "some", {"1", "2", "3"}, ""},
        VerbCase{"list", "list", {}, ""},
        VerbCase{"list a b c d e f", "list", {"a", "b", "c", "d", "e", "f"}, ""},
        VerbCase{"text 1 a # b ", "text", {"1", "a # b "}, ""},
        VerbCase{"name  \"the name\"", "name", {"the name"}, ""},
        VerbCase{"   # a comment", nullptr, {}, ""},
        VerbCase{"pair 1", nullptr, {}, "expected \"pair A B\""},
        VerbCase{"pair 1 2 3", nullptr, {}, "expected \"pair A B\""},
        VerbCase{"some", nullptr, {}, "expected \"some A [B [C]]\""},
        VerbCase{"some 1 2 3 4", nullptr, {}, "expected \"some A [B [C]]\""},
        VerbCase{"name", nullptr, {}, "expected \"name NAME\""},
        VerbCase{"pair 1 \"2", nullptr, {}, "unterminated text"},
        VerbCase{"jump", nullptr, {}, "unknown command \"jump\" (expected pair, some, list, text or name)"}));
// clang-format on

TEST(CommandLineTest, ALineWithANulByteIsRefusedEvenInAComment) {
    std::vector<std::string> arguments;
    std::string error;
    // The string_view carries the NUL as its twelfth byte; read through a char pointer, the line
    // would end before it.
    EXPECT_EQ(ReadVerb<Tally>(std::string_view("pair 1 2 # \0", 12), {kFirst}, false, &arguments, &error), nullptr);
    EXPECT_EQ(error, "the line holds a NUL byte");
}

TEST(CommandLineTest, LinesAreNumberedWithoutTheirCarriageReturns) {
    std::vector<std::string> lines;
    // Lines are numbered from 1, and only a "\r" just before a "\n" is dropped. So "b c\r\r\n"
    // keeps one, an empty line still takes a number, and a last line with no newline is still
    // given.
    ForEachLine("a\r\n\nb c\r\r\nlast", [&](int number, std::string_view line) {
        lines.push_back(std::to_string(number) + ":" + std::string(line));
    });
    EXPECT_EQ(lines, (Words{"1:a", "2:", "3:b c\r", "4:last"}));
}

// A word, and whether each of three parsers must accept it.
struct NumberCase {
    const char* word;
    bool whole;  // ParseWhole from -5 to 300
    bool real;   // ParseReal
    bool hex;    // ParseHex32
};

void PrintTo(const NumberCase& number, std::ostream* out) { *out << testing::PrintToString(std::string(number.word)); }

class Numbers : public testing::TestWithParam<NumberCase> {};

// All three parsers see every word and must take it whole: "12abc" fails all three and "1.5"
// passes only ParseReal. "+1" is refused by all, ParseReal refuses "nan" and the out-of-range
// "1e999", and ParseHex32 needs "0x" or "0X", 1 to 8 digits and no sign.
TEST_P(Numbers, AreReadWholeOrNotAtAll) {
    int64_t whole = 0;
    double real = 0.0;
    uint32_t hex = 0;
    // The bounds are inclusive: 300 and -5 pass, while 301 and -6 fail.
    EXPECT_EQ(ParseWhole(GetParam().word, -5, 300, &whole), GetParam().whole);
    EXPECT_EQ(ParseReal(GetParam().word, &real), GetParam().real);
    EXPECT_EQ(ParseHex32(GetParam().word, &hex), GetParam().hex);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, Numbers,
    testing::Values(NumberCase{"300", true, true, false}, NumberCase{"301", false, true, false},
                    NumberCase{"-5", true, true, false}, NumberCase{"-6", false, true, false},
                    NumberCase{"+1", false, false, false}, NumberCase{"1.5", false, true, false},
                    NumberCase{"12abc", false, false, false}, NumberCase{"nan", false, false, false},
                    NumberCase{"1e999", false, false, false}, NumberCase{"", false, false, false},
                    NumberCase{"0x1F", false, false, true}, NumberCase{"0XffffFFFF", false, false, true},
                    NumberCase{"0x100000000", false, false, false}, NumberCase{"0x", false, false, false},
                    NumberCase{"0x-1", false, false, false}));
// clang-format on

}  // namespace
}  // namespace panel
