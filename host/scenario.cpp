// The scenario checker and runner.
#include "host/scenario.h"

#include <math.h>

#include <charconv>
#include <filesystem>

#include "host/element_tree.h"
#include "host/png_io.h"
#include "host/printable.h"

namespace {

// Upper limits on N for hold and frame, which bound how long a single command can run.
constexpr int64_t kMaxHoldPeriods = 100000;
constexpr int64_t kMaxFrames = 1000000;
// Every write command stores exactly this many bytes into its block; Execute pads shorter text
// with zero bytes.
constexpr size_t kWriteBytes = 10;  // a write fills exactly one slot

struct Alias {
    const char* alias;
    const char* name;
};

// Short names that a script or gauge_probe may use in place of a full gauge name.
// GaugeNameForAlias compares them exactly, so case matters.
const Alias kAliases[] = {
    {"MCP", "TLX-M410-MCP-v3s"},
    {"NDSW", "TLX-M410-NDSW-2K-v1s"},
    {"ENSW", "TLX-M410-ENSW-2K-v1s"},
    {"FDSW", "TLX-M410-FDSW-2K-v1s"},
};

// Splits on spaces and tabs only and drops empty words; for example " a\t b " gives "a" and "b".
// The views point into line, so they are valid only while the text behind line is.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Accepts a word only when from_chars reads all of it as a decimal Number in [low, high]. A
// leading '+', surrounding spaces or trailing characters make it fail, and value is left unchanged
// on failure.
template <typename Number>
bool ParseNumber(std::string_view word, Number low, Number high, Number* value) {
    Number parsed{};
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (failed != std::errc() || end != word.data() + word.size() || !(parsed >= low && parsed <= high)) return false;
    *value = parsed;
    return true;
}

// The same whole-word rule for reals. from_chars also reads "inf" and "nan", which isfinite then
// refuses.
bool ParseReal(std::string_view word, double* value) {
    double parsed = 0.0;
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (failed != std::errc() || end != word.data() + word.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// Needs 0x or 0X followed by at least one hex digit, and the value has to fit in 32 bits, or
// from_chars reports out of range. For example "0x1A" gives 26, and "0x" alone is too short.
bool ParseHex(std::string_view word, uint32_t* value) {
    if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
    word.remove_prefix(2);
    uint32_t parsed = 0;
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed, 16);
    if (failed != std::errc() || end != word.data() + word.size()) return false;
    *value = parsed;
    return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A whole number as an integer, any other as the shortest text that reads back exactly.
void AppendJsonNumber(std::string& out, double value) {
    // JSON has no infinity or NaN, so these print as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    // Whole values below 1e15 in magnitude fit a long long exactly and print without a fraction,
    // so 3.0 gives 3 and -0.0 gives 0. Any other value uses to_chars' shortest form that reads
    // back to the same double, so 0.1 gives 0.1.
    if (value == trunc(value) && fabs(value) < 1e15) {
        auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
        out.append(text, end);
        return;
    }
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// Uppercase hex with a 0x prefix and no padding, so 26 gives 0x1A. Sixteen bytes hold the prefix,
// eight digits and the terminator.
std::string UpperHex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Any cursor other than the three named ones is reported as "none".
const char* CursorName(int32_t cursor) {
    switch (cursor) {
        case kCursorUpArrow: return "up";
        case kCursorDownArrow: return "down";
        case kCursorHand: return "hand";
        default: return "none";
    }
}

}  // namespace

// Returns the full name for a known alias and the word itself otherwise. The result refers either
// to static text or to the caller's storage.
std::string_view GaugeNameForAlias(std::string_view name) {
    for (const Alias& alias : kAliases)
        if (name == alias.alias) return alias.name;
    return name;
}

// Checks every line and collects all errors instead of stopping at the first. commands ends up
// holding only the lines that passed. errors is not cleared, so errors already in it also make the
// result false. Lines are numbered from 1, matching what editors show.
bool ParseScenario(std::string_view script, const std::vector<std::string>& gauge_names,
                   std::vector<ScenarioCommand>* commands, std::vector<std::string>* errors) {
    commands->clear();
    int number = 0;
    while (!script.empty()) {
        const size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        // The last line needs no newline, and a final newline ends the loop without producing an
        // extra empty line. For example "a\n" yields one line, "a".
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        ++number;
        // Dropping a trailing carriage return lets scripts with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto fail = [&](const std::string& what) {
            errors->push_back("line " + std::to_string(number) + ": " + Printable(what));
        };
        if (line.find('\0') != std::string_view::npos) {
            fail("the line holds a NUL byte");
            continue;
        }

        ScenarioCommand command;
        command.line = number;
        std::vector<std::string_view> words = Words(line);
        // write is handled before # comments are stripped, so its text may hold '#' and keeps its
        // inner spaces. For example "write PassData 20 A B" stores "A B", and two spaces after 20
        // would keep a leading space.
        if (!words.empty() && words[0] == "write") {
            // write BLOCK OFFSET TEXT: the text is the rest of the line after
            // the one space that follows OFFSET, taken literally.
            command.kind = CommandKind::kWrite;
            if (words.size() < 3) {
                fail("expected \"write BLOCK OFFSET TEXT\"");
                continue;
            }
            // offset_end is the position just after OFFSET in the line. The text starts one
            // character further on, and a line that ends at OFFSET gives empty text.
            const size_t offset_end = static_cast<size_t>(words[2].data() - line.data()) + words[2].size();
            const std::string_view text = offset_end < line.size() ? line.substr(offset_end + 1) : std::string_view();
            command.block = FindKnownBlock(words[1]);
            if (command.block == nullptr) {
                fail("unknown block \"" + std::string(words[1]) + "\" (expected NDPassData, ENGPassData or PassData)");
                continue;
            }
            // OFFSET is first bounded by the block size, and then the whole 10-byte write has to
            // fit. For example a 100-byte block accepts offsets 0 to 90.
            if (!ParseNumber<uint32_t>(words[2], 0, command.block->size, &command.offset) ||
                command.offset + kWriteBytes > command.block->size) {
                fail("the offset must be a whole number from 0 to " + std::to_string(command.block->size - kWriteBytes) +
                     " (10 bytes must fit the " + std::to_string(command.block->size) + "-byte block " +
                     command.block->name + ")");
                continue;
            }
            if (text.size() > kWriteBytes) {
                fail("the text is " + std::to_string(text.size()) + " bytes; a write holds at most 10");
                continue;
            }
            command.text = std::string(text);
            commands->push_back(std::move(command));
            continue;
        }

        // For every other command, everything from '#' on is a comment. A line left empty is
        // skipped without counting as a command, although its line number still advances.
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        words = Words(line);
        if (words.empty()) continue;
        const std::string_view verb = words[0];
        const size_t arguments = words.size() - 1;
        // The count excludes the verb, so "var 5 1.0" has two arguments.
        auto expect = [&](size_t count, const char* usage) {
            if (arguments == count) return true;
            fail(std::string("expected \"") + usage + "\"");
            return false;
        };
        // Resolves an alias first, then stores the index of the first matching entry in
        // gauge_names.
        auto gauge = [&](std::string_view word) {
            const std::string_view name = GaugeNameForAlias(word);
            for (size_t i = 0; i < gauge_names.size(); ++i)
                if (gauge_names[i] == name) {
                    command.gauge = i;
                    return true;
                }
            fail("the gauge \"" + std::string(word) + "\" is not on the panel");
            return false;
        };
        auto point = [&](std::string_view x, std::string_view y) {
            if (ParseNumber<int32_t>(x, 0, kMaxPanelSide - 1, &command.x) &&
                ParseNumber<int32_t>(y, 0, kMaxPanelSide - 1, &command.y))
                return true;
            fail("X and Y must be whole numbers from 0 to " + std::to_string(kMaxPanelSide - 1));
            return false;
        };
        auto on_off = [&](std::string_view word) {
            if (word == "on" || word == "off") {
                command.on = word == "on";
                return true;
            }
            fail("expected on or off, not \"" + std::string(word) + "\"");
            return false;
        };

        // ok stays false for an unknown verb, so nothing is pushed. Each branch tests ok before
        // every further check, so only the first problem found in a line is reported.
        bool ok = false;
        if (verb == "var") {
            command.kind = CommandKind::kVar;
            ok = expect(2, "var ID VALUE");
            // Variable id 0 is refused; every other 32-bit value is allowed.
            if (ok && !(ok = ParseNumber<uint32_t>(words[1], 1, UINT32_MAX, &command.id)))
                fail("the variable id must be a whole number from 1 to 4294967295");
            if (ok && !(ok = ParseReal(words[2], &command.value))) fail("the value must be a finite number");
        } else if (verb == "event") {
            command.kind = CommandKind::kEvent;
            ok = expect(1, "event ID");
            if (ok && !(ok = ParseHex(words[1], &command.id)))
                fail("the event id must be hexadecimal, \"0x\" and 1 to 8 digits");
        } else if (verb == "click" || verb == "hover") {
            command.kind = verb == "click" ? CommandKind::kClick : CommandKind::kHover;
            ok = expect(3, verb == "click" ? "click GAUGE X Y" : "hover GAUGE X Y") && gauge(words[1]) &&
                 point(words[2], words[3]);
        } else if (verb == "hold") {
            command.kind = CommandKind::kHold;
            ok = expect(4, "hold GAUGE X Y N") && gauge(words[1]) && point(words[2], words[3]);
            if (ok && !(ok = ParseNumber<int64_t>(words[4], 0, kMaxHoldPeriods, &command.count)))
                fail("N must be a whole number from 0 to " + std::to_string(kMaxHoldPeriods));
        } else if (verb == "frame") {
            command.kind = CommandKind::kFrame;
            // A bare "frame" advances one cycle, and "frame 0" is accepted and does nothing.
            command.count = 1;
            ok = arguments <= 1;
            if (!ok) fail("expected \"frame [N]\"");
            if (ok && arguments == 1 && !(ok = ParseNumber<int64_t>(words[1], 0, kMaxFrames, &command.count)))
                fail("N must be a whole number from 0 to " + std::to_string(kMaxFrames));
        } else if (verb == "install" || verb == "kill") {
            command.kind = verb == "install" ? CommandKind::kInstall : CommandKind::kKill;
            ok = expect(1, verb == "install" ? "install GAUGE" : "kill GAUGE") && gauge(words[1]);
        } else if (verb == "failure") {
            command.kind = CommandKind::kFailure;
            ok = expect(2, "failure electrical on|off");
            // The failure name is checked before on/off, so a line with both wrong reports only
            // the name.
            if (ok && !(ok = words[1] == "electrical"))
                fail("unknown failure \"" + std::string(words[1]) + "\" (the host models electrical)");
            ok = ok && on_off(words[2]);
        } else if (verb == "lighting") {
            command.kind = CommandKind::kLighting;
            ok = expect(1, "lighting LEVEL");
            // The lighting level may be any finite real from 0 to 1, both ends included.
            if (ok && !(ok = ParseReal(words[1], &command.value) && command.value >= 0.0 && command.value <= 1.0))
                fail("the lighting level must be a number from 0 to 1");
        } else if (verb == "select") {
            command.kind = CommandKind::kSelect;
            ok = expect(2, "select ID on|off");
            // The selection id may be any signed 32-bit value except 0.
            if (ok && !(ok = ParseNumber<int32_t>(words[1], INT32_MIN, INT32_MAX, &command.selection) &&
                             command.selection != 0))
                fail("the selection id must be a whole 32-bit number other than 0");
            ok = ok && on_off(words[2]);
        } else if (verb == "dump") {
            command.kind = CommandKind::kDump;
            ok = expect(0, "dump");
        } else if (verb == "png") {
            command.kind = CommandKind::kPng;
            ok = arguments >= 1;
            if (!ok) fail("expected \"png FILE\"");
            // The file is the rest of the line, so that it may hold spaces.
            const size_t start = static_cast<size_t>(words[ok ? 1 : 0].data() - line.data());
            const size_t stop = static_cast<size_t>(words.back().data() - line.data()) + words.back().size();
            command.text = std::string(line.substr(start, stop - start));
        } else {
            fail("unknown command \"" + std::string(verb) + "\"");
        }
        if (ok) commands->push_back(std::move(command));
    }
    return errors->empty();
}

// Holds a reference to host, so the host must outlive the runner.
ScenarioRunner::ScenarioRunner(PanelHost& host, FILE* out, std::string png_dir)
    : host_(host), out_(out), png_dir_(std::move(png_dir)) {}

// The gauge is null when the event has no source gauge. The id is written as an uppercase hex
// string.
std::string ScenarioRunner::EventLine(const PanelGauge* from, uint32_t event_id, uint32_t value) {
    std::string line = "{\"type\":\"event\",\"gauge\":";
    if (from != nullptr) AppendJsonString(line, from->name);
    else line += "null";
    line += ",\"id\":\"" + UpperHex(event_id) + "\",\"value\":" + std::to_string(value) + "}";
    return line;
}

// Builds one JSON object. It holds the host's cycle count as the frame, then each loaded gauge
// with its installed flag and its written string and icon readings keyed by child index, then each
// known block that PeekBlock can read as lowercase hex, then every model variable. Gauges that
// failed to load are left out.
std::string ScenarioRunner::StateLine() const {
    std::string line = "{\"type\":\"state\",\"frame\":" + std::to_string(host_.cycles()) + ",\"gauges\":{";
    bool first_gauge = true;
    for (size_t i = 0; i < host_.gauge_count(); ++i) {
        const PanelGauge& gauge = host_.gauge(i);
        if (!gauge.loaded()) continue;
        if (!first_gauge) line += ',';
        first_gauge = false;
        AppendJsonString(line, gauge.name);
        line += std::string(":{\"installed\":") + (gauge.installed ? "true" : "false") + ",\"texts\":{";
        bool first = true;
        for (size_t child = 0; child < gauge.readings.size(); ++child) {
            const ElementReading& reading = gauge.readings[child];
            if (reading.kind != kStringElement || !reading.written) continue;
            line += first ? "\"" : ",\"";
            first = false;
            line += std::to_string(child) + "\":";
            AppendJsonString(line, reading.text);
        }
        line += "},\"images\":{";
        first = true;
        for (size_t child = 0; child < gauge.readings.size(); ++child) {
            const ElementReading& reading = gauge.readings[child];
            if (reading.kind != kIconElement || !reading.written) continue;
            line += first ? "\"" : ",\"";
            first = false;
            line += std::to_string(child) + "\":";
            // Icon results are truncated toward zero, so 2.9 appears as 2.
            AppendJsonNumber(line, trunc(reading.result));
        }
        line += "}}";
    }
    line += "},\"blocks\":{";
    bool first = true;
    for (const KnownBlock& block : kKnownBlocks) {
        std::vector<uint8_t> bytes;
        if (!PeekBlock(block.name, &bytes)) continue;
        line += first ? "\"" : ",\"";
        first = false;
        line += std::string(block.name) + "\":\"";
        static const char kHex[] = "0123456789abcdef";
        for (uint8_t byte : bytes) {
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        }
        line += '"';
    }
    line += "},\"vars\":{";
    first = true;
    for (const auto& [id, value] : host_.model().values()) {
        line += first ? "\"" : ",\"";
        first = false;
        line += std::to_string(id) + "\":";
        // Negative zero is written as 0, the same as positive zero.
        AppendJsonNumber(line, value == 0.0 ? 0.0 : value);
    }
    line += "}}";
    return line;
}

// Problems go to stderr with the script's line number, which keeps out_ for JSON lines only.
void ScenarioRunner::Problem(const ScenarioCommand& command, const std::string& what) {
    fprintf(stderr, "line %d: %s\n", command.line, Printable(what).c_str());
}

int ScenarioRunner::Run(const std::vector<ScenarioCommand>& commands) {
    // Events are printed while the run lasts; whoever watched the host's
    // events before goes on seeing them, during the run and after it.
    const PanelHost::EventObserver previous = host_.event_observer();
    // The observer captures previous by reference, so it must be replaced before previous goes out
    // of scope; the restore below does that on every path.
    host_.SetEventObserver([this, &previous](const PanelGauge* from, uint32_t event_id, uint32_t value) {
        fprintf(out_, "%s\n", EventLine(from, event_id, value).c_str());
        if (previous) previous(from, event_id, value);
    });
    // The run stops at the first command whose Execute returns false and returns 1. out_ is
    // flushed and the old observer is put back either way.
    int status = 0;
    for (const ScenarioCommand& command : commands)
        if (!Execute(command)) {
            status = 1;
            break;
        }
    fflush(out_);
    host_.SetEventObserver(previous);
    return status;
}

// Returns false only when a block write or a PNG write fails. Other problems, such as an unloaded
// gauge or an install of an installed gauge, are reported and the run goes on.
bool ScenarioRunner::Execute(const ScenarioCommand& command) {
    auto runnable = [&](const char* what) {
        const PanelGauge& gauge = host_.gauge(command.gauge);
        if (!gauge.loaded()) {
            Problem(command, std::string(what) + " " + gauge.name + ": the gauge did not load (" + gauge.error + ")");
            return false;
        }
        return true;
    };
    switch (command.kind) {
        case CommandKind::kVar:
            host_.model().Set(command.id, command.value);
            return true;
        case CommandKind::kEvent:
            host_.ReceiveEvent(command.id, 0);
            return true;
        case CommandKind::kClick:
            if (runnable("click")) {
                // A click presses and releases at the same now_ms_, so no repeat period passes
                // between them.
                host_.Press(command.gauge, command.x, command.y, now_ms_);
                host_.Release(now_ms_);
            }
            return true;
        case CommandKind::kHold:
            if (runnable("hold")) {
                host_.Press(command.gauge, command.x, command.y, now_ms_);
                // The runner's clock moves forward by N repeat periods between press and release.
                // For example N = 3 gives 3 * kRepeatPeriodMs, and hold with N = 0 behaves like a
                // click.
                now_ms_ += command.count * kRepeatPeriodMs;
                host_.Release(now_ms_);
            }
            return true;
        case CommandKind::kHover: {
            if (!runnable("hover")) return true;
            const PointerInfo info = host_.Pointer(command.gauge, command.x, command.y);
            std::string line = "{\"type\":\"pointer\",\"gauge\":";
            AppendJsonString(line, host_.gauge(command.gauge).name);
            line += ",\"x\":" + std::to_string(command.x) + ",\"y\":" + std::to_string(command.y) +
                    ",\"area\":" + std::to_string(info.area) + ",\"cursor\":\"" + CursorName(info.cursor) +
                    "\",\"help\":" + std::to_string(info.help_id) + ",\"tooltip\":";
            AppendJsonString(line, info.tooltip);
            fprintf(out_, "%s}\n", line.c_str());
            return true;
        }
        case CommandKind::kFrame:
            // Each frame is one host Cycle, and the dump's frame number is the running total of
            // these cycles.
            for (int64_t i = 0; i < command.count; ++i) host_.Cycle();
            return true;
        case CommandKind::kInstall:
            if (runnable("install") && !host_.Install(command.gauge))
                Problem(command, host_.gauge(command.gauge).name + " is installed already; nothing done");
            return true;
        case CommandKind::kKill:
            if (runnable("kill") && !host_.Kill(command.gauge))
                Problem(command, host_.gauge(command.gauge).name + " is not installed; nothing done");
            return true;
        case CommandKind::kFailure:
            host_.SetElectricalFailure(command.on);
            return true;
        case CommandKind::kLighting:
            host_.SetLighting(command.value);
            return true;
        case CommandKind::kSelect:
            host_.SetSelection(command.selection, command.on);
            return true;
        case CommandKind::kWrite: {
            // Text shorter than 10 bytes is padded with zero bytes. The parser has already limited
            // the text to 10 bytes, so the copy stays inside bytes.
            uint8_t bytes[kWriteBytes] = {};
            std::copy(command.text.begin(), command.text.end(), bytes);
            std::string problem;
            if (!WriteBlock(*command.block, command.offset, bytes, kWriteBytes, &problem)) {
                Problem(command, problem);
                return false;
            }
            return true;
        }
        case CommandKind::kDump:
            fprintf(out_, "%s\n", StateLine().c_str());
            return true;
        case CommandKind::kPng: {
            std::filesystem::path path(command.text);
            // A relative path goes under png_dir_ when it is set, and otherwise is taken from the
            // current folder. An absolute path is used as given.
            if (path.is_relative() && !png_dir_.empty()) path = std::filesystem::path(png_dir_) / path;
            std::string problem;
            if (!WritePng(path.string(), host_.picture(), &problem)) {
                Problem(command, problem);
                return false;
            }
            return true;
        }
    }
    return true;
}
