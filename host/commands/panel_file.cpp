// The panel file reader.
#include "host/commands/panel_file.h"

#include <algorithm>
#include <filesystem>

#include "font/pixel_font.h"
#include "host/commands/command_line.h"
#include "host/commands/gauge_names.h"
#include "host/commands/input_file.h"
#include "common/printable.h"

namespace panel {

namespace {

using Words = std::vector<std::string>;

// One MiB, far below kMaxScriptBytes: a panel file holds only a few short lines per gauge and
// label.
constexpr size_t kMaxPanelFileBytes = 1 << 20;

// This is the state every verb parser shares while ParsePanel walks the lines. It holds references
// to the two folders and to the layout being filled. The sized and coloured flags make a second
// panel or colour line an error. line is set before each parse so that entries can record it.
// error carries a parser's message back to ParsePanel.
struct PanelReading {
    const std::string& module_dir;
    const std::string& base_dir;
    PanelLayout& layout;
    bool sized = false;
    bool coloured = false;
    int line = 0;
    std::string error;
};

// Stores the message and returns false, so a parser can end with return Fail(...).
bool Fail(PanelReading& r, std::string what) {
    r.error = std::move(what);
    return false;
}

// ParseWhole checks the 64-bit value against low and high first, so the narrowing cast below
// always fits.
bool Integer(std::string_view word, int32_t low, int32_t high, int32_t* value) {
    int64_t parsed = 0;
    if (!ParseWhole(word, low, high, &parsed)) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool ParseSize(const Words& w, PanelReading& r) {
    if (r.sized) return Fail(r, "the panel size is given twice");
    if (!Integer(w[0], 1, kMaxPanelSide, &r.layout.width) || !Integer(w[1], 1, kMaxPanelSide, &r.layout.height))
        return Fail(r, "the panel's width and height must be whole numbers from 1 to " + std::to_string(kMaxPanelSide));
    r.sized = true;
    return true;
}

bool ParseColour(const Words& w, PanelReading& r) {
    if (r.coloured) return Fail(r, "the panel colour is given twice");
    int32_t rgb[3];
    for (int i = 0; i < 3; ++i)
        if (!Integer(w[i], 0, 255, &rgb[i])) return Fail(r, "colour components must be whole numbers from 0 to 255");
    // Packs the components as 0x00RRGGBB: for example, 255 128 0 gives 0xFF8000.
    r.layout.colour = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
    r.coloured = true;
    return true;
}

bool ParseGauge(const Words& w, PanelReading& r) {
    // The count is checked before the push, so the panel never holds more than kMaxPanelGauges
    // entries.
    if (r.layout.gauges.size() == kMaxPanelGauges)
        return Fail(r, "more than " + std::to_string(kMaxPanelGauges) + " gauges");
    const std::string module(GaugeNameForAlias(w[0]));
    // A NUL byte is refused before the name is turned into a filesystem path.
    if (module.find('\0') != std::string::npos) return Fail(r, "the module's name holds a NUL byte");
    PanelGaugeEntry entry;
    // "MCP" becomes module_dir/TLX-M410-MCP-v3s.so. "mods/x.so" is relative, so it becomes
    // base_dir/mods/x.so, and an absolute path is kept as written. When base_dir is empty, a
    // relative path stays relative to the working folder.
    const bool is_path = module.find('/') != std::string::npos || EndsWith(module, ".so");
    std::filesystem::path path =
        is_path ? std::filesystem::path(module) : std::filesystem::path(r.module_dir) / (module + ".so");
    if (is_path && path.is_relative() && !r.base_dir.empty()) path = std::filesystem::path(r.base_dir) / path;
    entry.module_path = path.lexically_normal().string();
    // The gauge's name is the file name less ".so". A path ending in '/', such as "lib/", has an
    // empty file name and is refused below.
    entry.name = path.filename().string();
    if (EndsWith(entry.name, ".so")) entry.name.resize(entry.name.size() - 3);
    if (entry.name.empty()) return Fail(r, "the module \"" + module + "\" names no file");
    if (!Integer(w[1], 0, kMaxPanelSide - 1, &entry.x) || !Integer(w[2], 0, kMaxPanelSide - 1, &entry.y))
        return Fail(r, "a gauge's X and Y must be whole numbers from 0 to " + std::to_string(kMaxPanelSide - 1));
    // Names must be unique even when the module paths differ, because GAUGE in scripts and name
    // lines resolves against this name.
    for (const PanelGaugeEntry& other : r.layout.gauges)
        if (other.name == entry.name) return Fail(r, "the gauge " + entry.name + " is already on the panel");
    entry.line = r.line;
    r.layout.gauges.push_back(std::move(entry));
    return true;
}

// X and Y at w[at] and w[at + 1] and the text after them, of a label or a name.
bool PlacedText(const Words& w, size_t at, const std::string& what, size_t max_characters, int32_t* x, int32_t* y,
                std::string* text, PanelReading& r) {
    // The words are X, Y and then the trimmed rest of the line. The limit counts bytes.
    if (!Integer(w[at], 0, kMaxPanelSide - 1, x) || !Integer(w[at + 1], 0, kMaxPanelSide - 1, y))
        return Fail(r, "a " + what + "'s X and Y must be whole numbers from 0 to " + std::to_string(kMaxPanelSide - 1));
    *text = w[at + 2];
    if (text->size() > max_characters)
        return Fail(r, "a " + what + " holds at most " + std::to_string(max_characters) + " characters");
    return true;
}

bool ParseLabel(const Words& w, PanelReading& r) {
    if (r.layout.labels.size() == kMaxPanelLabels)
        return Fail(r, "more than " + std::to_string(kMaxPanelLabels) + " labels");
    PanelLabel label;
    if (!PlacedText(w, 0, "label", kMaxLabelCharacters, &label.x, &label.y, &label.text, r)) return false;
    // A character the pixel font has no glyph for cannot be drawn, so it cannot appear in a label.
    for (char c : label.text)
        if (PixelFontGlyph(c) == nullptr)
            return Fail(r, "a label can hold letters, digits, space and / - + . : & only");
    r.layout.labels.push_back(std::move(label));
    return true;
}

bool ParseName(const Words& w, PanelReading& r) {
    if (r.layout.area_names.size() == kMaxAreaNames)
        return Fail(r, "more than " + std::to_string(kMaxAreaNames) + " names");
    PanelAreaName name;
    name.gauge = GaugeNameForAlias(w[0]);
    std::vector<std::string> placed;
    // Only gauges from earlier lines are in the layout yet, so a name line must follow its gauge
    // line. An alias is accepted through GaugeNameForAlias.
    for (const PanelGaugeEntry& gauge : r.layout.gauges) placed.push_back(gauge.name);
    if (std::find(placed.begin(), placed.end(), name.gauge) == placed.end())
        return Fail(r, "no gauge " + Printable(w[0]) +
                           " on an earlier line (gauges so far: " + Printable(GaugeNameList(placed)) + ")");
    if (!PlacedText(w, 1, "name", kMaxAreaNameCharacters, &name.x, &name.y, &name.text, r)) return false;
    for (char c : name.text)
        if (c < ' ' || c > '~') return Fail(r, "a name can hold printable ASCII characters only");
    name.line = r.line;
    r.layout.area_names.push_back(std::move(name));
    return true;
}

// The first number is how many words come before any rest of the line. This is why a label's text
// arrives as w[2] and a name's text as w[3].
const Verb<PanelReading> kPanelVerbs[] = {
    // clang-format off
    {"panel",  {2, 0, RestOfLine::kNone},    "panel WIDTH HEIGHT", ParseSize},
    {"colour", {3, 0, RestOfLine::kNone},    "colour R G B",       ParseColour},
    {"gauge",  {3, 0, RestOfLine::kNone},    "gauge MODULE X Y",   ParseGauge},
    {"label",  {2, 0, RestOfLine::kTrimmed}, "label X Y TEXT",     ParseLabel},
    {"name",   {3, 0, RestOfLine::kTrimmed}, "name GAUGE X Y TEXT", ParseName},
    // clang-format on
};

}  // namespace

bool ParsePanel(std::string_view text, const std::string& module_dir, const std::string& base_dir, PanelLayout* layout,
                std::string* error) {
    *layout = PanelLayout{};
    error->clear();
    PanelReading reading{module_dir, base_dir, *layout, false, false, 0, {}};
    ForEachLine(text, [&](int number, std::string_view line) {
        if (!error->empty()) return;  // the first bad line is the one reported
        Words arguments;
        std::string problem;
        // ReadVerb reports an unknown verb or a bad word count in problem and returns null. Only a
        // recognised line reaches its verb's parse.
        const Verb<PanelReading>* verb = ReadVerb<PanelReading>(line, {kPanelVerbs}, true, &arguments, &problem);
        // The line number is set before the parse so that gauge and name entries can record it.
        reading.line = number;
        if (verb != nullptr && !verb->parse(arguments, reading)) problem = reading.error;
        if (!problem.empty()) *error = LineError(number, problem);
    });
    if (!error->empty()) return false;
    // This check runs after every line has been read. A file of comments alone fails here without
    // a line number.
    if (layout->gauges.empty()) {
        *error = "the panel holds no gauge";
        return false;
    }
    return true;
}

bool LoadPanelFile(const std::string& path, const std::string& module_dir, PanelLayout* layout, std::string* error) {
    std::string text;
    if (!ReadInputFile(path, "the panel file", kMaxPanelFileBytes, &text, error)) return false;
    // For a bare "panel.txt" this is empty, which leaves relative module paths as written.
    std::string base = std::filesystem::path(path).parent_path().string();
    // A parse error gains the path in front, as "PATH: line N: ...". ReadInputFile's messages
    // already start with the path, so they are not prefixed again.
    if (!ParsePanel(text, module_dir, base, layout, error)) {
        *error = Printable(path) + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace panel
