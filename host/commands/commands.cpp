// The verb tables of scenario scripts and case files, and their readers.
#include "host/commands/commands.h"

#include "frame/slot_text.h"
#include "host/loading/mouse_areas.h"
#include "host/commands/panel_file.h"

namespace panel {

namespace {

using Words = std::vector<std::string>;

// Upper bounds for the N of hold and of frame, so a single script line cannot ask for an unbounded
// count.
constexpr int64_t kMaxHoldPeriods = 100000;
constexpr int64_t kMaxFrames = 1000000;

// A short alias and the full gauge name it stands for; GaugeNameForAlias, GaugeAlias and
// GaugeNameList all read kAliases.
struct Alias {
    const char* alias;
    const char* name;
};

// Lookups compare exactly, so a different letter case is no alias, and a name that is no alias
// passes through unchanged.
const Alias kAliases[] = {
    {"MCP", "TLX-M410-MCP-v3s"},
    {"NDSW", "TLX-M410-NDSW-2K-v1s"},
    {"ENSW", "TLX-M410-ENSW-2K-v1s"},
    {"FDSW", "TLX-M410-FDSW-2K-v1s"},
};

// The steps the parse functions chain: each reads one argument into the
// command, or sets the reason and returns false.
bool Fail(CommandReading& r, std::string what) {
    // Fail always returns false, so a step can end a chain with || Fail(...) and stop it.
    r.error = std::move(what);
    return false;
}

// Kind always succeeds; it comes first in most chains, so the kind is set before any argument is
// checked.
bool Kind(CommandReading& r, CommandKind kind) {
    r.command.kind = kind;
    return true;
}

// Resolves an alias first, then takes the index of the first equal name in r.gauges, which holds
// the scenario's gauges or, in a case file, those the current case has loaded.
bool Gauge(CommandReading& r, const std::string& word) {
    const std::string_view name = GaugeNameForAlias(word);
    for (size_t i = 0; i < r.gauges.size(); ++i)
        if (r.gauges[i] == name) {
            r.command.gauge = i;
            return true;
        }
    // The message names the list that was searched and shows each name with its alias.
    return Fail(r, "the gauge \"" + word + "\" is not " +
                       (r.case_file ? "loaded in this case (loaded: " : "on the panel (its gauges: ") +
                       GaugeNameList(r.gauges) + ")");
}

bool Point(CommandReading& r, const std::string& x, const std::string& y) {
    int64_t px = 0, py = 0;
    // Both coordinates share one range and one message, whichever of them is bad.
    if (!ParseWhole(x, 0, kMaxPanelSide - 1, &px) || !ParseWhole(y, 0, kMaxPanelSide - 1, &py))
        return Fail(r, "X and Y must be whole numbers from 0 to " + std::to_string(kMaxPanelSide - 1));
    r.command.x = static_cast<int32_t>(px);
    r.command.y = static_cast<int32_t>(py);
    return true;
}

bool Count(CommandReading& r, const std::string& word, int64_t low, int64_t high, const char* what) {
    // ParseWhole writes only on success, so a refused word leaves count as it was, which
    // ParseFrame's default of 1 relies on.
    if (ParseWhole(word, low, high, &r.command.count)) return true;
    return Fail(
        r, std::string(what) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
}

// Only the lowercase words on and off are accepted.
bool OnOff(CommandReading& r, const std::string& word) {
    if (word != "on" && word != "off") return Fail(r, "expected on or off, not \"" + word + "\"");
    r.command.on = word == "on";
    return true;
}

bool EventId(CommandReading& r, const std::string& word, uint32_t* id) {
    // On a refused word *id is left unchanged and the || carries Fail's false.
    return ParseHex32(word, id) || Fail(r, "the event id must be hexadecimal, \"0x\" and 1 to 8 digits");
}

bool Slot(CommandReading& r, const Words& w) {
    SlotWrite write;
    if (!ParseSlotWrite(w[0], w[1], w[2], &write, &r.error)) return false;
    r.command.block = write.block;
    r.command.offset = write.offset;
    r.command.text = std::move(write.text);
    return true;
}

bool Element(CommandReading& r, const std::string& word) {
    // Elements run from 0 to INT32_MAX, so the uint32_t cast keeps every accepted value.
    int64_t element = 0;
    if (!ParseWhole(word, 0, INT32_MAX, &element))
        return Fail(r, "the element must be a whole number from 0 to " + std::to_string(INT32_MAX));
    r.command.element = static_cast<uint32_t>(element);
    return true;
}

// ---------------------------------------------------------------- scenario verbs

bool ParseVar(const Words& w, CommandReading& r) {
    // Id 0 is refused; every accepted id fits uint32_t, so the cast keeps it whole.
    int64_t id = 0;
    if (!ParseWhole(w[0], 1, UINT32_MAX, &id))
        return Fail(r, "the variable id must be a whole number from 1 to " + std::to_string(UINT32_MAX));
    r.command.id = static_cast<uint32_t>(id);
    // Kind is set before the value is parsed, so it is set even when the value is refused.
    return Kind(r, CommandKind::kVar) &&
           (ParseReal(w[1], &r.command.value) || Fail(r, "the value must be a finite number"));
}

bool ParseEvent(const Words& w, CommandReading& r) {
    return Kind(r, CommandKind::kEvent) && EventId(r, w[0], &r.command.id);
}

bool ParseClick(const Words& w, CommandReading& r) {
    return Kind(r, CommandKind::kClick) && Gauge(r, w[0]) && Point(r, w[1], w[2]);
}

bool ParseHold(const Words& w, CommandReading& r) {
    return Kind(r, CommandKind::kHold) && Gauge(r, w[0]) && Point(r, w[1], w[2]) &&
           Count(r, w[3], 0, kMaxHoldPeriods, "N");
}

bool ParseHover(const Words& w, CommandReading& r) {
    return Kind(r, CommandKind::kHover) && Gauge(r, w[0]) && Point(r, w[1], w[2]);
}

bool ParseFrame(const Words& w, CommandReading& r) {
    // A bare "frame" counts 1; a given N replaces it, and N may be 0.
    r.command.count = 1;
    return Kind(r, CommandKind::kFrame) && (w.empty() || Count(r, w[0], 0, kMaxFrames, "N"));
}

bool ParseInstall(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kInstall) && Gauge(r, w[0]); }

bool ParseKill(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kKill) && Gauge(r, w[0]); }

bool ParseFailure(const Words& w, CommandReading& r) {
    // Only "electrical" names a failure, checked before Kind, so an unknown failure stops before
    // the kind is set.
    if (w[0] != "electrical") return Fail(r, "unknown failure \"" + w[0] + "\" (the host models electrical)");
    return Kind(r, CommandKind::kFailure) && OnOff(r, w[1]);
}

bool ParseLighting(const Words& w, CommandReading& r) {
    double& level = r.command.value;
    // The level is written into value before its range is checked; a refused line never reaches
    // accept, so that value is dropped.
    if (!ParseReal(w[0], &level) || level < 0.0 || level > 1.0)
        return Fail(r, "the lighting level must be a number from 0 to 1");
    return Kind(r, CommandKind::kLighting);
}

bool ParseSelect(const Words& w, CommandReading& r) {
    int64_t selection = 0;
    // Zero is refused; any other 32-bit value, negative ones included, is a selection id.
    if (!ParseWhole(w[0], INT32_MIN, INT32_MAX, &selection) || selection == 0)
        return Fail(r, "the selection id must be a whole 32-bit number other than 0");
    r.command.selection = static_cast<int32_t>(selection);
    return Kind(r, CommandKind::kSelect) && OnOff(r, w[1]);
}

bool ParseWrite(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kWrite) && Slot(r, w); }

bool ParseDump(const Words&, CommandReading& r) { return Kind(r, CommandKind::kDump); }

bool ParsePng(const Words& w, CommandReading& r) {
    // A quoted text can still be empty ("") or hold a NUL through the \0 escape, which ReadVerb's
    // check of the raw line does not see.
    if (w[0].empty() || w[0].find('\0') != std::string::npos) return Fail(r, "the file needs a name without NUL bytes");
    r.command.text = w[0];
    return Kind(r, CommandKind::kPng);
}

bool ParseOutline(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kOutline) && OnOff(r, w[0]); }

// The scenario's verbs; a case file knows them all (kCaseVerbs adds to them).
const Verb<CommandReading> kScenarioVerbs[] = {
    // clang-format off
    {"var",      {2, 0, RestOfLine::kNone},    "var ID VALUE",              ParseVar},
    {"event",    {1, 0, RestOfLine::kNone},    "event ID",                  ParseEvent},
    {"click",    {3, 0, RestOfLine::kNone},    "click GAUGE X Y",           ParseClick},
    {"hold",     {4, 0, RestOfLine::kNone},    "hold GAUGE X Y N",          ParseHold},
    {"hover",    {3, 0, RestOfLine::kNone},    "hover GAUGE X Y",           ParseHover},
    {"frame",    {0, 1, RestOfLine::kNone},    "frame [N]",                 ParseFrame},
    {"install",  {1, 0, RestOfLine::kNone},    "install GAUGE",             ParseInstall},
    {"kill",     {1, 0, RestOfLine::kNone},    "kill GAUGE",                ParseKill},
    {"failure",  {2, 0, RestOfLine::kNone},    "failure electrical on|off", ParseFailure},
    {"lighting", {1, 0, RestOfLine::kNone},    "lighting LEVEL",            ParseLighting},
    {"select",   {2, 0, RestOfLine::kNone},    "select ID on|off",          ParseSelect},
    {"write",    {2, 0, RestOfLine::kLiteral}, "write BLOCK OFFSET TEXT",   ParseWrite},
    {"dump",     {0, 0, RestOfLine::kNone},    "dump",                      ParseDump},
    {"png",      {0, 0, RestOfLine::kTrimmed}, "png FILE",                  ParsePng},
    {"outline",  {1, 0, RestOfLine::kNone},    "outline on|off",            ParseOutline},
    // clang-format on
};

// ---------------------------------------------------------------- case verbs

bool ParseCase(const Words& w, CommandReading& r) {
    // Cases do not nest. Clearing gauges starts each case with no gauges loaded, since reading
    // carries over from line to line.
    if (r.in_case) return Fail(r, "a case starts before the one above has its \"end\"");
    r.in_case = true;
    r.gauges.clear();
    r.command.text = w[0];
    return Kind(r, CommandKind::kCase);
}

bool ParseEnd(const Words&, CommandReading& r) {
    // An end with no open case is refused here, before the accept step sees it.
    if (!r.in_case) return Fail(r, "\"end\" outside a case");
    r.in_case = false;
    return Kind(r, CommandKind::kEnd);
}

bool ParseLoad(const Words& w, CommandReading& r) {
    // The full name is stored, so loading the same gauge twice is refused whether either line used
    // the alias or the full name.
    const std::string name(GaugeNameForAlias(w[0]));
    for (const std::string& loaded : r.gauges)
        if (loaded == name) return Fail(r, "the gauge " + name + " is loaded already");
    // The new gauge's index is the number loaded before it, which is where push_back puts it.
    r.command.gauge = r.gauges.size();
    r.command.text = name;
    r.gauges.push_back(name);
    return Kind(r, CommandKind::kLoad);
}

bool ParseUpdate(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kUpdate) && Gauge(r, w[0]); }

bool ParseGenerate(const Words& w, CommandReading& r) {
    // The phase may be any uint32_t value and is kept in count.
    return Kind(r, CommandKind::kGenerate) && Gauge(r, w[0]) && Count(r, w[1], 0, UINT32_MAX, "the phase");
}

bool ParseDraw(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kDraw) && Gauge(r, w[0]); }

bool ParseClickMiss(const Words& w, CommandReading& r) {
    return Kind(r, CommandKind::kClickMiss) && Gauge(r, w[0]) && Point(r, w[1], w[2]);
}

bool ParseClickArea(const Words& w, CommandReading& r) {
    // Records are numbered from 1 up to kMaxMouseAreas.
    return Kind(r, CommandKind::kClickArea) && Gauge(r, w[0]) &&
           Count(r, w[1], 1, static_cast<int64_t>(kMaxMouseAreas), "the record");
}

bool ParseExpectEvents(const Words& w, CommandReading& r) {
    // Any number of ids is allowed, none included; the first malformed id stops the line with its
    // reason.
    for (const std::string& word : w) {
        uint32_t id = 0;
        if (!EventId(r, word, &id)) return false;
        r.command.ids.push_back(id);
    }
    return Kind(r, CommandKind::kExpectEvents);
}

bool ParseExpectImage(const Words& w, CommandReading& r) {
    // The image index may be negative; the element is checked first.
    return Kind(r, CommandKind::kExpectImage) && Gauge(r, w[0]) && Element(r, w[1]) &&
           Count(r, w[2], INT32_MIN, INT32_MAX, "the image index");
}

bool ParseExpectText(const Words& w, CommandReading& r) {
    // text is set before the checks; w[2] is the literal rest of the line and may be empty.
    r.command.text = w[2];
    return Kind(r, CommandKind::kExpectText) && Gauge(r, w[0]) && Element(r, w[1]);
}

bool ParseExpectBackground(const Words& w, CommandReading& r) {
    // For this verb x and y hold the expected width and height rather than a point.
    if (!Kind(r, CommandKind::kExpectBackground) || !Gauge(r, w[0])) return false;
    int64_t width = 0, height = 0;
    if (!ParseWhole(w[1], 0, INT32_MAX, &width) || !ParseWhole(w[2], 0, INT32_MAX, &height))
        return Fail(r, "W and H must be whole numbers from 0 to " + std::to_string(INT32_MAX));
    r.command.x = static_cast<int32_t>(width);
    r.command.y = static_cast<int32_t>(height);
    return true;
}

bool ParseExpectSlot(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kExpectSlot) && Slot(r, w); }

bool ParseExpectZero(const Words& w, CommandReading& r) {
    // TO is parsed with FROM as its low bound, so FROM 10 TO 5 is refused; both may reach the
    // block's size.
    const PassDataBlockInfo* block = FindPassDataBlock(w[0]);
    if (block == nullptr)
        return Fail(r, "unknown block \"" + w[0] + "\" (expected NDPassData, ENGPassData or PassData)");
    int64_t from = 0, to = 0;
    if (!ParseWhole(w[1], 0, block->size, &from) || !ParseWhole(w[2], from, block->size, &to))
        return Fail(r, "FROM and TO must be whole numbers with 0 <= FROM <= TO <= " + std::to_string(block->size) +
                           " (the size of the block " + block->name + ")");
    r.command.block = block;
    r.command.offset = static_cast<uint32_t>(from);
    r.command.end = static_cast<uint32_t>(to);
    return Kind(r, CommandKind::kExpectZero);
}

bool ParseChildWrite(const Words& w, CommandReading& r) { return Kind(r, CommandKind::kChildWrite) && Slot(r, w); }

bool ParseChildExpectSlot(const Words& w, CommandReading& r) {
    return Kind(r, CommandKind::kChildExpectSlot) && Slot(r, w);
}

// What a case file adds to the scenario's verbs.
const Verb<CommandReading> kCaseVerbs[] = {
    // clang-format off
    {"case",              {1, 0, RestOfLine::kNone},    "case NAME",                         ParseCase},
    {"end",               {0, 0, RestOfLine::kNone},    "end",                               ParseEnd},
    {"load",              {1, 0, RestOfLine::kNone},    "load GAUGE",                        ParseLoad},
    {"update",            {1, 0, RestOfLine::kNone},    "update GAUGE",                      ParseUpdate},
    {"generate",          {2, 0, RestOfLine::kNone},    "generate GAUGE PHASE",              ParseGenerate},
    {"draw",              {1, 0, RestOfLine::kNone},    "draw GAUGE",                        ParseDraw},
    {"click-miss",        {3, 0, RestOfLine::kNone},    "click-miss GAUGE X Y",              ParseClickMiss},
    {"click-area",        {2, 0, RestOfLine::kNone},    "click-area GAUGE RECORD",           ParseClickArea},
    {"expect-events",     {0, kAnyNumber, RestOfLine::kNone}, "expect-events [ID ...]",      ParseExpectEvents},
    {"expect-image",      {3, 0, RestOfLine::kNone},    "expect-image GAUGE ELEMENT INDEX",  ParseExpectImage},
    {"expect-text",       {2, 0, RestOfLine::kLiteral}, "expect-text GAUGE ELEMENT TEXT",    ParseExpectText},
    {"expect-background", {3, 0, RestOfLine::kNone},    "expect-background GAUGE W H",       ParseExpectBackground},
    {"expect-slot",       {2, 0, RestOfLine::kLiteral}, "expect-slot BLOCK OFFSET TEXT",     ParseExpectSlot},
    {"expect-zero",       {3, 0, RestOfLine::kNone},    "expect-zero BLOCK FROM TO",         ParseExpectZero},
    {"child-write",       {2, 0, RestOfLine::kLiteral}, "child-write BLOCK OFFSET TEXT",     ParseChildWrite},
    // clang-format on
    {"child-expect-slot", {2, 0, RestOfLine::kLiteral}, "child-expect-slot BLOCK OFFSET TEXT", ParseChildExpectSlot},
};

// Reads every line with the tables; accept(command, error) takes each command
// read, and may refuse it with a reason.
template <typename Accept>
bool ReadCommands(std::string_view text, std::initializer_list<std::span<const Verb<CommandReading>>> tables,
                  CommandReading& reading, std::vector<std::string>* errors, Accept&& accept) {
    // Lines are numbered from 1, so each error carries the number of the line it came from.
    ForEachLine(text, [&](int number, std::string_view line) {
        Words arguments;
        std::string error;
        const Verb<CommandReading>* verb = ReadVerb<CommandReading>(line, tables, false, &arguments, &error);
        if (verb == nullptr) {
            // A line with no verb and no error, blank or only a comment, adds nothing.
            if (!error.empty()) errors->push_back(LineError(number, error));
            return;
        }
        // The command and the error are reset for each line, while the rest of reading, gauges and
        // in_case, carries over between lines.
        reading.command = Command{};
        reading.command.line = number;
        reading.command.verb = verb->name;
        reading.error.clear();
        // accept runs only after parse succeeds; either refusal records reading.error under the
        // line's number, and reading goes on with the next line.
        if (!verb->parse(arguments, reading) || !accept(std::move(reading.command), &reading.error))
            errors->push_back(LineError(number, reading.error));
    });
    // Every line is read even after errors, so a single pass reports them all.
    return errors->empty();
}

}  // namespace

// The result views either a constant table name or name itself, so it lives no longer than name;
// ParseLoad copies it for that reason.
std::string_view GaugeNameForAlias(std::string_view name) {
    for (const Alias& alias : kAliases)
        if (name == alias.alias) return alias.name;
    return name;
}

// The reverse lookup; an empty view when the name has no alias.
std::string_view GaugeAlias(std::string_view name) {
    for (const Alias& alias : kAliases)
        if (name == alias.name) return alias.alias;
    return {};
}

std::string GaugeNameList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += name;
        // An aliased name is followed by its alias in parentheses, so a message shows both
        // spellings a line may use.
        for (const Alias& alias : kAliases)
            if (name == alias.name) list += std::string(" (") + alias.alias + ")";
    }
    // An empty list reads as "none".
    return list.empty() ? "none" : list;
}

// write->block is set before the other checks, so it may be filled even when the call refuses.
bool ParseSlotWrite(std::string_view block, std::string_view offset, std::string_view text, SlotWrite* write,
                    std::string* error) {
    write->block = FindPassDataBlock(block);
    if (write->block == nullptr) {
        *error = "unknown block \"" + std::string(block) + "\" (expected NDPassData, ENGPassData or PassData)";
        return false;
    }
    const uint32_t size = write->block->size;
    int64_t at = 0;
    // The offset is capped so that a whole slot of kSlotSize bytes fits, however short the text; a
    // 256-byte block with a slot size of 64 allows offsets 0 to 192.
    if (!ParseWhole(offset, 0, size - kSlotSize, &at)) {
        *error = "the offset must be a whole number from 0 to " + std::to_string(size - kSlotSize) + " (" +
                 std::to_string(kSlotSize) + " bytes must fit the " + std::to_string(size) + "-byte block " +
                 write->block->name + ")";
        return false;
    }
    // The text may be shorter than a slot, down to empty, but never longer.
    if (text.size() > kSlotSize) {
        *error =
            "the text is " + std::to_string(text.size()) + " bytes; a write holds at most " + std::to_string(kSlotSize);
        return false;
    }
    write->offset = static_cast<uint32_t>(at);
    write->text = std::string(text);
    return true;
}

// Spans over the static tables, valid for the whole run.
std::span<const Verb<CommandReading>> ScenarioVerbs() { return kScenarioVerbs; }
std::span<const Verb<CommandReading>> CaseVerbs() { return kCaseVerbs; }

bool ParseScenario(std::string_view script, const std::vector<std::string>& gauge_names, std::vector<Command>* commands,
                   std::vector<std::string>* errors) {
    commands->clear();
    CommandReading reading;
    reading.gauges = gauge_names;
    // Scenario lines are read with the scenario verbs only, so case verbs are unknown commands
    // here; every parsed command is kept in order.
    return ReadCommands(script, {kScenarioVerbs}, reading, errors, [&](Command&& command, std::string*) {
        commands->push_back(std::move(command));
        return true;
    });
}

bool ParseCases(std::string_view text, std::vector<CaseScript>* cases, std::vector<std::string>* errors) {
    cases->clear();
    CommandReading reading;
    reading.case_file = true;
    // open points into cases; push_back may move the vector, but open is set to the new back right
    // after, and it is null between an end and the next case.
    CaseScript* open = nullptr;
    ReadCommands(text, {kCaseVerbs, kScenarioVerbs}, reading, errors, [&](Command&& command, std::string* error) {
        if (command.kind == CommandKind::kCase) {
            // A case's gauges and commands start empty; accepted lines fill them.
            cases->push_back(CaseScript{command.text, command.line, {}, {}});
            open = &cases->back();
        } else if (open == nullptr) {
            *error = "\"" + std::string(command.verb) + "\" outside a case";
            return false;
        } else if (command.kind == CommandKind::kEnd) {
            open = nullptr;
        } else {
            // A load line's text is the full gauge name, so the case's list matches the names
            // Gauge resolved against.
            if (command.kind == CommandKind::kLoad) open->gauges.push_back(command.text);
            open->commands.push_back(std::move(command));
        }
        return true;
    });
    // A case still open when the text ends is reported at its own case line.
    if (open != nullptr) errors->push_back(LineError(open->line, "the case " + open->name + " has no \"end\""));
    // errors also holds what ReadCommands found, so the result is true only when no line failed.
    return errors->empty();
}

}  // namespace panel
