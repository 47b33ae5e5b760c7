// The command-file tokenizer and the reading of a verb's arguments.
#include "host/commands/command_line.h"

#include <math.h>

#include <charconv>

#include "common/printable.h"
#include "frame/slot_text.h"

namespace panel {

namespace {

// Blanks leave out '\n', since ForEachLine has already split lines there; a '\r' inside a line
// separates words.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void CommandLine::SkipBlanks() {
    while (at_ < line_.size() && Blank(line_[at_])) ++at_;
}

// Called with at_ on the opening quote, which the loop's first ++at_ steps over; on success at_
// ends just past the closing quote.
bool CommandLine::Quoted(std::string* text) {
    text->clear();
    for (++at_;; ++at_) {
        if (at_ >= line_.size()) {
            error_ = "unterminated text";
            return false;
        }
        const char c = line_[at_];
        if (c == '"') break;
        if (c != '\\') {
            *text += c;
            continue;
        }
        if (++at_ >= line_.size()) {
            error_ = "unterminated escape";
            return false;
        }
        const char e = line_[at_];
        if (e == '0') {
            *text += '\0';
        } else if (e == '\\' || e == '"') {
            *text += e;
        } else if (e == 'x' && at_ + 2 < line_.size() && HexDigitValue(line_[at_ + 1]) >= 0 &&
                   HexDigitValue(line_[at_ + 2]) >= 0) {
            *text += static_cast<char>(HexDigitValue(line_[at_ + 1]) * 16 + HexDigitValue(line_[at_ + 2]));
            // Skips the two hex digits; the loop's ++at_ then steps past the second. \x41 adds the
            // byte 4 * 16 + 1 = 65.
            at_ += 2;
        } else {
            // Anything else, including \x without two hex digits after it, is refused rather than
            // kept literally.
            error_ = std::string("unknown escape \\") + e + " (known: \\0 \\\\ \\\" \\xNN)";
            return false;
        }
    }
    ++at_;  // the closing quote
    // A '#' may follow at once, so "a"#note reads as a word and then a comment, while "a"b is
    // refused.
    if (at_ < line_.size() && !Blank(line_[at_]) && line_[at_] != '#') {
        error_ = "a quoted text must be followed by a blank";
        return false;
    }
    return true;
}

bool CommandLine::Next(std::string* word) {
    SkipBlanks();
    // At a comment Next returns false without setting error_, so callers tell the end of the words
    // from a bad quote by error() being empty.
    if (at_ >= line_.size() || line_[at_] == '#') return false;
    if (line_[at_] == '"') return Quoted(word);
    const size_t start = at_;
    while (at_ < line_.size() && !Blank(line_[at_]) && line_[at_] != '#') ++at_;
    word->assign(line_.substr(start, at_ - start));
    return true;
}

bool CommandLine::Rest(RestOfLine kind, std::string* text) {
    text->clear();
    // The position before the blanks is kept so that the literal case can keep all leading blanks
    // but one.
    const size_t start = at_;
    SkipBlanks();
    if (at_ < line_.size() && line_[at_] == '"') {
        if (!Quoted(text)) return false;
        std::string more;
        if (Next(&more)) {
            error_ = "only a comment may follow the quoted text";
            return false;
        }
        // Next returns false both at a comment and on a malformed second quote; error_ tells
        // which.
        return error_.empty();
    }
    if (kind == RestOfLine::kLiteral) {
        // One blank separates the text from the last word.
        at_ = start < line_.size() && Blank(line_[start]) ? start + 1 : start;
        text->assign(line_.substr(at_));
        at_ = line_.size();
        return true;
    }
    size_t end = line_.find('#', at_);
    if (end == std::string_view::npos) end = line_.size();
    size_t last = end;
    while (last > at_ && Blank(line_[last - 1])) --last;
    text->assign(line_.substr(at_, last - at_));
    at_ = line_.size();
    // A rest that is blank or only a comment gives false with no error, which ReadArguments turns
    // into a line that does not fit.
    return !text->empty();
}

namespace command_line_detail {

bool ReadArguments(CommandLine& line, const VerbArguments& expected, std::vector<std::string>* arguments,
                   std::string* error, bool* fits) {
    std::string word;
    // next copies the tokenizer's error on every false, so an empty error means the line simply
    // ran out of words.
    auto next = [&] {
        if (line.Next(&word)) return true;
        *error = line.error();
        return false;
    };
    for (size_t i = 0; i < expected.words; ++i) {
        if (!next()) {
            *fits = false;
            // Too few words: a tokenizer error makes the result false; otherwise fits is false and
            // ReadVerb reports the usage.
            return error->empty();
        }
        arguments->push_back(word);
    }
    if (expected.rest != RestOfLine::kNone) {
        std::string text;
        if (!line.Rest(expected.rest, &text)) {
            *error = line.error();
            *fits = false;
            return error->empty();
        }
        arguments->push_back(std::move(text));
        return true;
    }
    // Taking one word more than optional marks the line as not fitting, while kAnyNumber never
    // stops: with optional 1, "frame 5 6" keeps 5 and fails at 6.
    for (size_t more = 0; next(); ++more) {
        if (expected.optional != kAnyNumber && more == expected.optional) {
            *fits = false;
            return true;
        }
        arguments->push_back(word);
    }
    return error->empty();
}

std::string VerbList(const std::vector<const char*>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // Three names give "a, b or c"; a single name stands alone.
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

}  // namespace command_line_detail

std::string LineError(int number, const std::string& what) {
    // The whole message goes through Printable, since it may quote words from the line.
    return "line " + std::to_string(number) + ": " + Printable(what);
}

bool ParseWhole(std::string_view word, int64_t low, int64_t high, int64_t* value) {
    int64_t parsed = 0;
    // from_chars must take the whole word, so "12x" and " 12" fail, as do a leading '+' and values
    // beyond int64_t.
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (failed != std::errc() || end != word.data() + word.size() || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool ParseReal(std::string_view word, double* value) {
    double parsed = 0.0;
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    // Spellings such as "inf" and "nan", which from_chars accepts, are refused by the isfinite
    // test.
    if (failed != std::errc() || end != word.data() + word.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

bool ParseHex32(std::string_view word, uint32_t* value) {
    // The size check leaves at least one digit after the prefix, which from_chars would not
    // accept; more digits than 32 bits hold fail, so 0x100000000 is refused.
    if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
    word.remove_prefix(2);
    uint32_t parsed = 0;
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed, 16);
    if (failed != std::errc() || end != word.data() + word.size()) return false;
    *value = parsed;
    return true;
}

}  // namespace panel
