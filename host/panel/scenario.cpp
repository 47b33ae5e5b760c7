// The scenario runner.
#include "host/panel/scenario.h"

#include <math.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/printable.h"
#include "frame/slot_display.h"
#include "frame/slot_text.h"
#include "host/loading/element_tree.h"
#include "host/loading/mouse_areas.h"
#include "host/panel/blocks.h"
#include "host/picture/png_io.h"

namespace panel {

namespace {

using Json = nlohmann::ordered_json;

constexpr uint32_t kChildOutline = 0x00FFFF;    // cyan: a Child mouse area
constexpr uint32_t kParentOutline = 0xFFFF00;   // yellow: a Parent's box
constexpr uint32_t kReadoutOutline = 0xFF00FF;  // magenta: a readout's box

// The host's texts are bytes of an 8-bit code page: each byte stands for the
// character of that number, so any text makes valid JSON.
std::string JsonText(std::string_view bytes) {
    // Bytes below 0x80 pass through unchanged. Each higher byte becomes two UTF-8 bytes: 0xE9
    // gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// A whole number as an integer, any other as the shortest text that reads back exactly.
Json JsonNumber(double value) {
    // JSON has no NaN or infinity, so such values are written as null.
    if (!std::isfinite(value)) return nullptr;
    // The 1e15 bound keeps the cast to int64_t exact and in range: 3.0 is written as 3, while 2.5
    // stays a double.
    if (value == trunc(value) && fabs(value) < 1e15) return static_cast<int64_t>(value);
    return value;
}

// One output line: compact, every character beyond ASCII escaped.
std::string JsonLine(const Json& json) { return json.dump(-1, ' ', true); }

// Draws the edge of a box of panel pixels, scale picture pixels wide, inside the picture.
void Outline(Framebuffer& picture, int32_t scale, Rect box, uint32_t colour) {
    // An empty box draws nothing. Otherwise the four edges are strips scale pixels thick along the
    // top, bottom, left and right of the scaled box.
    if (box.Empty()) return;
    const Rect scaled = box.Scaled(scale);
    const Rect edges[] = {
        {scaled.x, scaled.y, scaled.w, scale},
        {scaled.x, scaled.Bottom() - scale, scaled.w, scale},
        {scaled.x, scaled.y, scale, scaled.h},
        {scaled.Right() - scale, scaled.y, scale, scaled.h},
    };
    for (const Rect& edge : edges) {
        // Each strip is clipped to the picture, so a box partly outside it draws only the part
        // that lies inside.
        const Rect part = edge.Intersect(picture.Bounds());
        for (int32_t y = part.y; y < part.Bottom(); ++y) std::fill_n(picture.Row(y) + part.x, part.w, colour);
    }
}

// The picture with every installed gauge's mouse areas (Child and Parent
// boxes) and, over them, its readout boxes outlined.
Framebuffer Outlined(const PanelHost& host) {
    Framebuffer picture = host.picture().framebuffer();
    const int32_t scale = host.picture().scale();
    for (size_t i = 0; i < host.gauge_count(); ++i) {
        const HostedGauge& gauge = host.gauge(i);
        const DrawnGauge& drawn = gauge.drawn;
        if (!gauge.installed) continue;
        // A gauge's area list is read only while it is registered; otherwise the gauge has no area
        // outlines.
        const size_t count = gauge.areas_registered ? MouseAreaCount(gauge.areas) : 0;
        for (size_t a = 0; a < count; ++a) {
            const MouseArea& area = gauge.areas[a];
            if (area.kind != kMouseChild && area.kind != kMouseParent) continue;
            // Area coordinates are relative to the gauge, so the gauge's drawn position is added
            // to place them on the panel.
            Outline(picture, scale, Rect{drawn.x + area.x, drawn.y + area.y, area.width, area.height},
                    area.kind == kMouseChild ? kChildOutline : kParentOutline);
        }
        for (const DrawnElement& element : drawn.elements) {
            if (element.element->kind != kStringElement) continue;
            // The cast holds only because the kind was checked to be kStringElement just above.
            const auto* readout = reinterpret_cast<const StringElement*>(element.element);
            Outline(picture, scale,
                    Rect{drawn.x + element.element->x, drawn.y + element.element->y, readout->box_width,
                         readout->box_height},
                    kReadoutOutline);
        }
    }
    return picture;
}

}  // namespace

ScenarioRunner::ScenarioRunner(PanelHost& host, FILE* out, std::string png_dir, std::string source)
    : host_(host), out_(out), png_dir_(std::move(png_dir)), source_(std::move(source)) {}

std::string ScenarioRunner::EventLine(const HostedGauge* from, uint32_t event_id, uint32_t value) {
    // The gauge stays null for events from outside the panel; the id is written in hex.
    Json line = {{"type", "event"}, {"gauge", nullptr}, {"id", HexNumber(event_id)}, {"value", value}};
    if (from != nullptr) line["gauge"] = JsonText(from->name);
    return JsonLine(line);
}

std::string ScenarioRunner::StateLine(std::vector<std::string>* problems) const {
    Json gauges = Json::object();
    for (size_t i = 0; i < host_.gauge_count(); ++i) {
        const HostedGauge& gauge = host_.gauge(i);
        // Gauges that did not load are left out of the state entirely.
        if (!gauge.loaded()) continue;
        Json texts = Json::object(), images = Json::object();
        // Keys are child indexes, and only readings that have been written appear. An image's
        // result is truncated toward zero, so 2.7 gives 2 and -2.7 gives -2.
        for (size_t child = 0; child < gauge.readings.size(); ++child) {
            const ElementReading& reading = gauge.readings[child];
            if (!reading.written) continue;
            if (reading.kind == kStringElement) texts[std::to_string(child)] = JsonText(reading.text);
            if (reading.kind == kIconElement) images[std::to_string(child)] = JsonNumber(trunc(reading.result));
        }
        gauges[JsonText(gauge.name)] = {{"installed", gauge.installed}, {"texts", texts}, {"images", images}};
    }
    Json blocks = Json::object(), slots = Json::object();
    for (const PassDataBlockInfo& block : kPassDataBlocks) {
        const BlockLook look = PeekBlock(block);
        // A block's problems are collected even when the block is not present.
        if (!look.problem.empty()) problems->push_back(look.problem);
        if (!look.present) continue;
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        // Two lowercase hex digits per byte, high nibble first, so 0x3A gives "3a".
        for (uint8_t byte : look.bytes) {
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
        blocks[block.name] = hex;
        Json texts = Json::object();
        // Slot texts are keyed by offset. An offset past the block's bytes leaves the text empty,
        // because the buffer starts as "".
        for (uint32_t i = 0; i < block.slot_count; ++i) {
            const uint32_t offset = block.slots[i].offset;
            char text[kShownSlotTextSize] = "";
            if (offset < look.bytes.size()) ShowSlotText(look.bytes.data() + offset, look.bytes.size() - offset, text);
            texts[std::to_string(offset)] = text;
        }
        slots[block.name] = texts;
    }
    Json vars = Json::object();
    // Variables are keyed by their id in decimal.
    for (const auto& [id, value] : host_.model().values()) vars[std::to_string(id)] = JsonNumber(value);
    return JsonLine({{"type", "state"},
                     {"frame", host_.cycles()},
                     {"gauges", gauges},
                     {"blocks", blocks},
                     {"slots", slots},
                     {"vars", vars}});
}

void ScenarioRunner::Problem(const Command& command, const std::string& what) {
    // Messages are prefixed with the scenario's source name when one was given.
    const std::string where = source_.empty() ? std::string() : source_ + ": ";
    fprintf(stderr, "%s%s\n", where.c_str(), LineError(command.line, what).c_str());
}

int ScenarioRunner::Run(const std::vector<Command>& commands) {
    // Events are printed while the run lasts; whoever watched the host's
    // events before goes on seeing them, during the run and after it.
    const PanelHost::EventObserver previous = host_.event_observer();
    // previous is captured by reference, which holds only because the observer is put back before
    // Run returns and previous goes out of scope.
    host_.SetEventObserver([this, &previous](const HostedGauge* from, uint32_t event_id, uint32_t value) {
        fprintf(out_, "%s\n", EventLine(from, event_id, value).c_str());
        if (previous) previous(from, event_id, value);
    });
    int status = 0;
    // The run stops at the first command that fails and returns 1; the commands after it are not
    // run.
    for (const Command& command : commands)
        if (!Execute(command)) {
            status = 1;
            break;
        }
    fflush(out_);
    host_.SetEventObserver(previous);
    return status;
}

bool ScenarioRunner::Execute(const Command& command) {
    // A gauge that did not load is reported, but the command still counts as done, so the run goes
    // on.
    auto runnable = [&](const char* what) {
        const HostedGauge& gauge = host_.gauge(command.gauge);
        if (!gauge.loaded()) {
            Problem(command, std::string(what) + " " + gauge.name + ": the gauge did not load (" + gauge.error + ")");
            return false;
        }
        return true;
    };
    switch (command.kind) {
        case CommandKind::kVar: host_.SetVariable(command.id, command.value); return true;
        // Events from outside the panel always carry the value 0.
        case CommandKind::kEvent: host_.ReceiveEvent(command.id, 0); return true;
        case CommandKind::kClick:
            if (runnable("click")) {
                // The press and release happen at the same time, so a repeating area acts just
                // once and the clock does not move.
                host_.mouse().Press(command.gauge, command.x, command.y, now_ms_);
                host_.mouse().Release(now_ms_);
            }
            return true;
        case CommandKind::kHold:
            if (runnable("hold")) {
                host_.mouse().Press(command.gauge, command.x, command.y, now_ms_);
                // The clock moves count periods, and Release runs the repeats due by then. With
                // count 3 from 0 ms, the release comes at 375 ms and the area repeats at 125, 250
                // and 375 ms, three times after the press.
                now_ms_ += command.count * kRepeatPeriodMs;
                host_.mouse().Release(now_ms_);
            }
            return true;
        case CommandKind::kHover: {
            if (!runnable("hover")) return true;
            const AreaUnderPointer info = host_.mouse().At(command.gauge, command.x, command.y);
            const Json line = {{"type", "pointer"},    {"gauge", JsonText(host_.gauge(command.gauge).name)},
                               {"x", command.x},       {"y", command.y},
                               {"area", info.area},    {"cursor", CursorName(info.cursor)},
                               {"help", info.help_id}, {"tooltip", JsonText(info.tooltip)}};
            fprintf(out_, "%s\n", JsonLine(line).c_str());
            return true;
        }
        case CommandKind::kFrame:
            // Attached to a simulator, frames come at the host's rhythm, so
            // that the simulator's answers arrive between them; the built-in
            // model has nothing to wait for.
            for (int64_t i = 0; i < command.count; ++i) {
                // The wait is 1000 / 18 truncated to an int, which is 55 ms.
                host_.simulator().Pace(int(1000.0 / kHostCyclesPerSecond));
                host_.Cycle();
            }
            return true;
        case CommandKind::kInstall:
            // Installing a gauge that is already installed is reported but does not stop the run;
            // killing a gauge that is not installed is treated the same way.
            if (runnable("install") && !host_.Install(command.gauge))
                Problem(command, host_.gauge(command.gauge).name + " is installed already; nothing done");
            return true;
        case CommandKind::kKill:
            if (runnable("kill") && !host_.Kill(command.gauge))
                Problem(command, host_.gauge(command.gauge).name + " is not installed; nothing done");
            return true;
        case CommandKind::kFailure: host_.SetElectricalFailure(command.on); return true;
        case CommandKind::kLighting: host_.SetLighting(command.value); return true;
        case CommandKind::kSelect: host_.SetSelection(command.selection, command.on); return true;
        case CommandKind::kWrite: {
            // The text is copied into a zeroed slot, so the bytes after it stay zero.
            uint8_t bytes[kSlotSize] = {};
            std::copy(command.text.begin(), command.text.end(), bytes);
            std::string problem;
            // Unlike most commands, a failed block write stops the run.
            if (!WriteBlock(*command.block, command.offset, bytes, kSlotSize, &problem)) {
                Problem(command, problem);
                return false;
            }
            return true;
        }
        case CommandKind::kDump: {
            std::vector<std::string> problems;
            fprintf(out_, "%s\n", StateLine(&problems).c_str());
            for (const std::string& problem : problems) Problem(command, problem);
            return true;
        }
        case CommandKind::kPng: return WritePicture(command);
        case CommandKind::kOutline: outline_ = command.on; return true;
        // Commands that only case files use end the run as a failure.
        default:  // the case files' own commands never reach a scenario
            Problem(command, std::string("\"") + command.verb + "\" is a command of case files");
            return false;
    }
}

bool ScenarioRunner::WritePicture(const Command& command) {
    std::filesystem::path path(command.text);
    // Relative paths are resolved under png_dir_ when it is set; absolute paths are used as given.
    if (path.is_relative() && !png_dir_.empty()) path = std::filesystem::path(png_dir_) / path;
    std::string problem;
    // With outlining on, the picture written is the outlined one built by Outlined; otherwise it
    // is the host's picture.
    const bool written = outline_ ? WritePng(path.string(), Outlined(host_), &problem)
                                  : WritePng(path.string(), host_.picture().framebuffer(), &problem);
    if (!written) {
        Problem(command, problem);
        return false;
    }
    return true;
}

}  // namespace panel
