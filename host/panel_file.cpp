// The panel file reader.
#include "host/panel_file.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "font/pixel_font.h"

namespace {

// LoadPanelFile reads at most one byte more than this, so a file of exactly 1 MiB is accepted and
// one byte longer is refused.
constexpr size_t kMaxPanelFileBytes = 1 << 20;

// Splits on runs of space, tab and CR, never yielding an empty word; the views point into line, so
// they are valid only while the text they came from is. Example: " a\t b\r" gives {"a", "b"}.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The whole word must be a number in [low, high]: "12x" fails because end stops short, a value
// beyond int32 fails through the errc, and *value is left untouched on any failure. from_chars
// takes a leading '-' but not '+' or spaces.
bool Integer(std::string_view word, int32_t low, int32_t high, int32_t* value) {
    int32_t parsed = 0;
    auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (failed != std::errc() || end != word.data() + word.size() || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// The layout is reset first, so on failure it holds whatever was parsed before the bad line.
// Neither panel nor colour is required here; they may only not repeat. Errors read "line N: what",
// N counting every line from 1, blank and comment lines included.
bool ParsePanel(std::string_view text, const std::string& module_dir, const std::string& base_dir, PanelLayout* layout,
                std::string* error) {
    *layout = PanelLayout{};
    bool sized = false, coloured = false;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and a final newline ends the loop without
        // an extra empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        // The comment is cut off before the NUL check, so a NUL after '#' passes.
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (line.find('\0') != std::string_view::npos) return fail("the line holds a NUL byte");
        std::vector<std::string_view> words = Words(line);
        if (words.empty()) continue;
        const std::string_view command = words[0];
        if (command == "panel") {
            if (sized) return fail("the panel size is given twice");
            if (words.size() != 3) return fail("expected \"panel WIDTH HEIGHT\"");
            if (!Integer(words[1], 1, kMaxPanelSide, &layout->width) || !Integer(words[2], 1, kMaxPanelSide, &layout->height))
                return fail("the panel's width and height must be whole numbers from 1 to " + std::to_string(kMaxPanelSide));
            sized = true;
        } else if (command == "colour") {
            if (coloured) return fail("the panel colour is given twice");
            int32_t rgb[3];
            if (words.size() != 4) return fail("expected \"colour R G B\"");
            for (int i = 0; i < 3; ++i)
                if (!Integer(words[1 + i], 0, 255, &rgb[i])) return fail("colour components must be whole numbers from 0 to 255");
            // Packs 0x00RRGGBB: "colour 10 20 30" gives 0x0A141E.
            layout->colour = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
            coloured = true;
        } else if (command == "gauge") {
            if (words.size() != 4) return fail("expected \"gauge MODULE X Y\"");
            // Checked before adding, so the list never grows past kMaxPanelGauges.
            if (layout->gauges.size() == kMaxPanelGauges)
                return fail("more than " + std::to_string(kMaxPanelGauges) + " gauges");
            PanelGaugeEntry entry;
            const std::string module(words[1]);
            // A module with a '/' or ending in ".so" is a path, relative to the panel file's
            // directory; any other word is a name looked up as module_dir/NAME.so. Example:
            // "altimeter" with module_dir "mods" gives "mods/altimeter.so" named "altimeter";
            // "../g/alt.so" with base_dir "p" normalises to "g/alt.so" named "alt".
            const bool is_path = module.find('/') != std::string::npos || EndsWith(module, ".so");
            std::filesystem::path path = is_path ? std::filesystem::path(module) : std::filesystem::path(module_dir) / (module + ".so");
            if (is_path && path.is_relative() && !base_dir.empty()) path = std::filesystem::path(base_dir) / path;
            entry.module_path = path.lexically_normal().string();
            entry.name = path.filename().string();
            if (EndsWith(entry.name, ".so")) entry.name.resize(entry.name.size() - 3);
            // A module such as "dir/" leaves no filename and so no name.
            if (entry.name.empty()) return fail("the module \"" + module + "\" names no file");
            if (!Integer(words[2], 0, kMaxPanelSide - 1, &entry.x) || !Integer(words[3], 0, kMaxPanelSide - 1, &entry.y))
                return fail("a gauge's X and Y must be whole numbers from 0 to " + std::to_string(kMaxPanelSide - 1));
            // Gauges are told apart by name, so two different paths ending in the same file name
            // still clash.
            for (const PanelGaugeEntry& other : layout->gauges)
                if (other.name == entry.name) return fail("the gauge " + entry.name + " is already on the panel");
            entry.line = number;
            layout->gauges.push_back(std::move(entry));
        } else if (command == "label") {
            if (words.size() < 4) return fail("expected \"label X Y TEXT\"");
            if (layout->labels.size() == kMaxPanelLabels)
                return fail("more than " + std::to_string(kMaxPanelLabels) + " labels");
            PanelLabel label;
            if (!Integer(words[1], 0, kMaxPanelSide - 1, &label.x) || !Integer(words[2], 0, kMaxPanelSide - 1, &label.y))
                return fail("a label's X and Y must be whole numbers from 0 to " + std::to_string(kMaxPanelSide - 1));
            // The text runs from its first word to the end of the last.
            const char* first = words[3].data();
            // From the start of the first text word to the end of the last, so spaces and tabs
            // between words are kept as written while the trailing comment and whitespace are
            // already gone.
            const char* last = words.back().data() + words.back().size();
            label.text.assign(first, static_cast<size_t>(last - first));
            // The length is checked before the characters, so an overlong label reports its length
            // even if it also holds unknown characters.
            if (label.text.size() > kMaxLabelCharacters)
                return fail("a label holds at most " + std::to_string(kMaxLabelCharacters) + " characters");
            for (char c : label.text)
                if (PixelFontGlyph(c) == nullptr)
                    return fail("a label can hold letters, digits, space and / - + . : & only");
            layout->labels.push_back(std::move(label));
        } else {
            return fail("unknown command \"" + std::string(command) + "\" (expected panel, colour, gauge or label)");
        }
    }
    // Checked only after every line has parsed.
    if (layout->gauges.empty()) {
        *error = "the panel holds no gauge";
        return false;
    }
    return true;
}

bool LoadPanelFile(const std::string& path, const std::string& module_dir, PanelLayout* layout, std::string* error) {
    // Binary mode keeps CR bytes as they are; Words treats them as spaces.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot read the panel file";
        return false;
    }
    std::string text;
    // Reading one byte past the limit is how an oversized file is told apart from one exactly at
    // it; gcount then gives the bytes really read.
    text.resize(kMaxPanelFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxPanelFileBytes) {
        *error = path + ": the panel file is larger than 1 MiB";
        return false;
    }
    // An empty base, for a path with no directory part, leaves relative module paths as given.
    std::string base = std::filesystem::path(path).parent_path().string();
    if (!ParsePanel(text, module_dir, base, layout, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}
