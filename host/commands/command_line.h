// The one reader of command files (scenario scripts, case files, panel
// files): a line is a verb and its arguments, read by one tokenizer and
// checked against a constant table of verbs.
//
// Words are separated by blanks (space, tab, carriage return). Outside a
// quoted text, '#' starts a comment that runs to the end of the line. A word
// that starts with '"' is a quoted text: it runs to the next unescaped '"',
// may hold blanks and '#', and knows the escapes \0 \\ \" and \xNN.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// What follows a verb's words.
enum class RestOfLine : uint8_t {
    kNone,     // nothing but blanks or a comment
    kLiteral,  // a text: a quoted text, or the rest of the line after one
               // blank, taken literally ('#' and trailing blanks included);
               // may be empty
    kTrimmed,  // a text: a quoted text, or the rest of the line up to a
               // comment, without blanks at its ends; not empty
};

struct VerbArguments {
    uint8_t words;     // words the verb needs
    uint8_t optional;  // words that may follow them (kAnyNumber: a list)
    RestOfLine rest;   // the text after them, as one more argument
};

constexpr uint8_t kAnyNumber = UINT8_MAX;

// One row of a language's verb table. parse gets the arguments (the words,
// unescaped, then the text when the verb takes one) and fills what the
// context builds; false with the reason in the context's error.
template <typename Context>
struct Verb {
    const char* name;
    VerbArguments arguments;
    const char* usage;  // "click GAUGE X Y"
    bool (*parse)(const std::vector<std::string>& arguments, Context& context);
};

// One line, read word by word.
class CommandLine {
public:
    explicit CommandLine(std::string_view line) : line_(line) {}

    // The next word, unescaped. False at the end of the line or at a comment,
    // and also on a malformed quoted text, with error() set.
    bool Next(std::string* word);
    // The text after the words read so far (see RestOfLine); false when a
    // kTrimmed text is empty, or on a malformed quoted text with error() set.
    bool Rest(RestOfLine kind, std::string* text);
    const std::string& error() const { return error_; }

private:
    void SkipBlanks();
    bool Quoted(std::string* text);

    std::string_view line_;
    size_t at_ = 0;
    std::string error_;
};

// Reads a line's verb and arguments. Returns null for a line with no verb
// (blank or a comment), and null with *error set when the line is bad: a NUL
// byte, a malformed text, a verb in none of the tables ("unknown command",
// listing the tables' verbs when list_verbs), or arguments that do not fit
// the verb's (`expected "USAGE"`). Earlier tables win over later ones.
template <typename Context>
const Verb<Context>* ReadVerb(std::string_view line, std::initializer_list<std::span<const Verb<Context>>> tables,
                              bool list_verbs, std::vector<std::string>* arguments, std::string* error);

// Calls each(number, line) for every line of text, numbered from 1; a line
// ends at '\n', and a '\r' before it is no part of it.
template <typename Each>
void ForEachLine(std::string_view text, Each&& each) {
    for (int number = 1; !text.empty(); ++number) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(number, line);
    }
}

// "line N: what"
std::string LineError(int number, const std::string& what);

// Numbers as the languages write them: whole numbers in decimal within
// [low, high]; finite real numbers; "0x" and 1 to 8 hexadecimal digits.
bool ParseWhole(std::string_view word, int64_t low, int64_t high, int64_t* value);
bool ParseReal(std::string_view word, double* value);
bool ParseHex32(std::string_view word, uint32_t* value);

// ---------------------------------------------------------------- the template

namespace command_line_detail {
bool ReadArguments(CommandLine& line, const VerbArguments& expected, std::vector<std::string>* arguments,
                   std::string* error, bool* fits);
std::string VerbList(const std::vector<const char*>& names);
}  // namespace command_line_detail

template <typename Context>
const Verb<Context>* ReadVerb(std::string_view line, std::initializer_list<std::span<const Verb<Context>>> tables,
                              bool list_verbs, std::vector<std::string>* arguments, std::string* error) {
    arguments->clear();
    if (line.find('\0') != std::string_view::npos) {
        *error = "the line holds a NUL byte";
        return nullptr;
    }
    CommandLine words(line);
    std::string name;
    if (!words.Next(&name)) {
        *error = words.error();
        return nullptr;
    }
    const Verb<Context>* verb = nullptr;
    std::vector<const char*> names;
    for (std::span<const Verb<Context>> table : tables)
        for (const Verb<Context>& row : table) {
            if (verb == nullptr && name == row.name) verb = &row;
            bool listed = false;
            for (const char* other : names) listed = listed || std::string_view(other) == row.name;
            if (!listed) names.push_back(row.name);
        }
    if (verb == nullptr) {
        *error = "unknown command \"" + name + "\"";
        if (list_verbs) *error += " (expected " + command_line_detail::VerbList(names) + ")";
        return nullptr;
    }
    bool fits = true;
    if (!command_line_detail::ReadArguments(words, verb->arguments, arguments, error, &fits)) return nullptr;
    if (!fits) {
        *error = std::string("expected \"") + verb->usage + "\"";
        return nullptr;
    }
    return verb;
}

}  // namespace panel
