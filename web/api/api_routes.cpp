// Request checking and JSON answers of the web API.
#include "web/api.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/commands/commands.h"
#include "web/png_encode.h"

namespace panel::web {
namespace {

using nlohmann::json;

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A string from the request, quoted and cut short, for an error message.
std::string Quote(std::string_view text) {
    constexpr size_t kShown = 48;
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

bool IsJsonContentType(const std::string& header) {
    std::string_view type(header);
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    constexpr std::string_view kJson = "application/json";
    if (type.size() != kJson.size()) return false;
    for (size_t i = 0; i < type.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(type[i])) != kJson[i]) return false;
    return true;
}

// The JSON object body of a POST, with only the allowed fields.
bool ParseBody(const ApiRequest& request, std::initializer_list<std::string_view> allowed, json* body,
               ApiResponse* error) {
    if (!IsJsonContentType(request.content_type)) {
        *error = ErrorResponse(415, "expected Content-Type: application/json");
        return false;
    }
    if (request.body.size() > kMaxBodyBytes) {
        *error = ErrorResponse(413, "request body too large (at most " + std::to_string(kMaxBodyBytes) + " bytes)");
        return false;
    }
    try {
        *body = json::parse(request.body);
    } catch (const json::exception& e) {
        *error = ErrorResponse(400, std::string("body is not valid JSON: ") + e.what());
        return false;
    }
    if (!body->is_object()) {
        *error = ErrorResponse(400, "body must be a JSON object");
        return false;
    }
    for (const auto& [key, value] : body->items()) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) {
            *error = ErrorResponse(400, "unknown field " + Quote(key));
            return false;
        }
    }
    return true;
}

bool GetInteger(const json& body, const char* key, int64_t min, int64_t max, int64_t* out, ApiResponse* error) {
    auto it = body.find(key);
    if (it == body.end()) {
        *error = ErrorResponse(400, std::string("missing field \"") + key + "\"");
        return false;
    }
    bool in_range = false;
    if (it->is_number_unsigned()) {
        uint64_t value = it->get<uint64_t>();
        in_range = value <= static_cast<uint64_t>(max) && static_cast<int64_t>(value) >= min;
        *out = static_cast<int64_t>(value);
    } else if (it->is_number_integer()) {
        int64_t value = it->get<int64_t>();
        in_range = value >= min && value <= max;
        *out = value;
    } else {
        *error = ErrorResponse(400, std::string("field \"") + key + "\" must be a whole number");
        return false;
    }
    if (!in_range) {
        *error = ErrorResponse(400, std::string("field \"") + key + "\" must be from " + std::to_string(min) + " to " +
                                        std::to_string(max));
        return false;
    }
    return true;
}

bool GetClient(const json& body, std::string* client, ApiResponse* error) {
    auto it = body.find("client");
    if (it == body.end()) return true;
    if (!it->is_string() || !ValidClientId(it->get<std::string>())) {
        *error = ErrorResponse(400, "field \"client\" must be 1 to 64 letters, digits, '-' or '_'");
        return false;
    }
    *client = it->get<std::string>();
    return true;
}

// gauge, x and y of a press or click, checked against the layout.
bool GetGaugePoint(const json& body, const ViewLayout& layout, size_t* gauge, int32_t* x, int32_t* y,
                   ApiResponse* error) {
    auto name = body.find("gauge");
    if (name == body.end()) {
        *error = ErrorResponse(400, "missing field \"gauge\"");
        return false;
    }
    if (!name->is_string()) {
        *error = ErrorResponse(400, "field \"gauge\" must be a gauge name");
        return false;
    }
    const std::string gauge_name = name->get<std::string>();
    int index = layout.FindGauge(std::string(GaugeNameForAlias(gauge_name)));
    if (index < 0) {
        std::vector<std::string> names;
        for (const GaugeLayout& placed : layout.gauges) names.push_back(placed.name);
        *error = ErrorResponse(
            404, "unknown gauge " + Quote(gauge_name) + " (the panel's gauges: " + GaugeNameList(names) + ")");
        return false;
    }
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    int64_t px = 0;
    int64_t py = 0;
    if (!GetInteger(body, "x", -kLimit, kLimit, &px, error) || !GetInteger(body, "y", -kLimit, kLimit, &py, error))
        return false;
    const Rect& box = layout.gauges[static_cast<size_t>(index)].box;
    if (px < 0 || py < 0 || px >= box.w || py >= box.h) {
        *error = ErrorResponse(400, "point (" + std::to_string(px) + ", " + std::to_string(py) + ") is outside gauge " +
                                        Quote(gauge_name) + ", which is " + std::to_string(box.w) + " x " +
                                        std::to_string(box.h) + " pixels");
        return false;
    }
    *gauge = static_cast<size_t>(index);
    *x = static_cast<int32_t>(px);
    *y = static_cast<int32_t>(py);
    return true;
}

ApiResponse Done(CommandResult result) {
    switch (result) {
        case CommandResult::kDone: return {200, "application/json", "{\"ok\":true}"};
        case CommandResult::kInvalid: return ErrorResponse(400, "the request does not fit the panel");
        case CommandResult::kUnknownVariable: return ErrorResponse(404, "unknown host variable");
        case CommandResult::kStopped: break;
    }
    return ErrorResponse(503, "the panel is shutting down");
}

// The single query value of key; false with a 400 when it appears twice or
// an unknown key is present.
bool ReadQuery(const ApiRequest& request, std::initializer_list<std::string_view> allowed,
               std::vector<std::pair<std::string_view, const std::string*>>* found, ApiResponse* error) {
    for (const auto& [key, value] : request.query) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) {
            *error = ErrorResponse(400, "unknown query parameter " + Quote(key));
            return false;
        }
        for (const auto& [seen, unused] : *found) {
            if (seen == key) {
                *error = ErrorResponse(400, "query parameter " + Quote(key) + " given twice");
                return false;
            }
        }
        found->emplace_back(key, &value);
    }
    return true;
}

bool ParseScale(const std::string& text, int32_t* scale, ApiResponse* error) {
    int32_t value = 0;
    bool ok = !text.empty() && text.size() <= 2;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        ok = text[i] >= '0' && text[i] <= '9';
        value = value * 10 + (text[i] - '0');
    }
    if (!ok || value < 1 || value > kMaxViewScale) {
        *error = ErrorResponse(400, "scale must be a whole number from 1 to " + std::to_string(kMaxViewScale));
        return false;
    }
    *scale = value;
    return true;
}

ApiResponse Frame(const ApiRequest& request, PanelDriver& driver) {
    ApiResponse error;
    std::vector<std::pair<std::string_view, const std::string*>> query;
    if (!ReadQuery(request, {"scale"}, &query, &error)) return error;
    int32_t scale = 1;
    for (const auto& [key, value] : query)
        if (!ParseScale(*value, &scale, &error)) return error;
    std::shared_ptr<const std::string> png = driver.FramePng(scale);
    if (!png || png->empty()) return ErrorResponse(503, "no frame: the panel is shutting down");
    return {200, "image/png", *png};
}

ApiResponse Press(const ApiRequest& request, PanelDriver& driver) {
    json body;
    ApiResponse error;
    size_t gauge = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::string client;
    if (!ParseBody(request, {"gauge", "x", "y", "client"}, &body, &error) ||
        !GetGaugePoint(body, driver.Layout(), &gauge, &x, &y, &error) || !GetClient(body, &client, &error))
        return error;
    return Done(driver.Press(gauge, x, y, client));
}

ApiResponse Release(const ApiRequest& request, PanelDriver& driver) {
    json body;
    ApiResponse error;
    std::string client;
    if (!ParseBody(request, {"client"}, &body, &error) || !GetClient(body, &client, &error)) return error;
    return Done(driver.Release(client));
}

ApiResponse Click(const ApiRequest& request, PanelDriver& driver) {
    json body;
    ApiResponse error;
    size_t gauge = 0;
    int32_t x = 0;
    int32_t y = 0;
    if (!ParseBody(request, {"gauge", "x", "y"}, &body, &error) ||
        !GetGaugePoint(body, driver.Layout(), &gauge, &x, &y, &error))
        return error;
    return Done(driver.Click(gauge, x, y));
}

ApiResponse Variable(const ApiRequest& request, PanelDriver& driver) {
    json body;
    ApiResponse error;
    int64_t id = 0;
    if (!ParseBody(request, {"id", "value"}, &body, &error) ||
        !GetInteger(body, "id", 0, std::numeric_limits<uint32_t>::max(), &id, &error))
        return error;
    auto value = body.find("value");
    if (value == body.end()) return ErrorResponse(400, "missing field \"value\"");
    if (!value->is_number() || !std::isfinite(value->get<double>()))
        return ErrorResponse(400, "field \"value\" must be a finite number");
    const double number = value->get<double>();
    const std::shared_ptr<const Snapshot> latest = driver.Latest();
    const HostVariable* variable = nullptr;
    for (const HostVariable& known : latest->variables)
        if (known.id == id) variable = &known;
    if (variable == nullptr) return ErrorResponse(404, "unknown host variable " + std::to_string(id));
    if (!(number >= variable->low && number <= variable->high)) {
        char range[64];
        snprintf(range, sizeof range, "from %g to %g", variable->low, variable->high);
        return ErrorResponse(400, "host variable " + std::to_string(id) + " (" + variable->name + ") must be " + range);
    }
    CommandResult result = driver.SetVariable(static_cast<uint32_t>(id), number);
    if (result == CommandResult::kUnknownVariable)
        return ErrorResponse(404, "unknown host variable " + std::to_string(id));
    return Done(result);
}

ApiResponse Controls(const ApiRequest& request, PanelDriver& driver) {
    json body;
    ApiResponse error;
    if (!ParseBody(request, {"lighting", "electrical_failure", "selection_14"}, &body, &error)) return error;
    ControlsChange change;
    for (const auto& [key, value] : body.items()) {
        if (key == "lighting") {
            if (!value.is_number() || !(value.get<double>() >= 0.0 && value.get<double>() <= 1.0))
                return ErrorResponse(400, "field \"lighting\" must be a number from 0 to 1");
            change.lighting = value.get<double>();
            continue;
        }
        if (!value.is_boolean()) return ErrorResponse(400, "field " + Quote(key) + " must be true or false");
        if (key == "electrical_failure") change.electrical_failure = value.get<bool>();
        if (key == "selection_14") change.selection_14 = value.get<bool>();
    }
    if (body.empty()) return ErrorResponse(400, "no control given");
    return Done(driver.ChangeControls(change));
}

struct Route {
    std::string_view path;
    std::string_view method;
    ApiResponse (*handle)(const ApiRequest&, PanelDriver&);
};

ApiResponse Layout(const ApiRequest& request, PanelDriver& driver) {
    if (!request.query.empty()) return ErrorResponse(400, "this request takes no query parameters");
    return {200, "application/json", LayoutJson(driver.Layout())};
}

ApiResponse State(const ApiRequest& request, PanelDriver& driver) {
    if (!request.query.empty()) return ErrorResponse(400, "this request takes no query parameters");
    return {200, "application/json", StateJson(*driver.Latest(), 0, kKeptEvents, 0, nullptr)};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; false for a malformed one.
bool Decode(std::string_view text, bool plus_is_space, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return false;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out->push_back(plus_is_space && text[i] == '+' ? ' ' : text[i]);
        }
    }
    return true;
}

const Route kRoutes[] = {
    {"/api/panel", "GET", Layout},       {"/api/state", "GET", State},        {"/api/frame.png", "GET", Frame},
    {"/api/press", "POST", Press},       {"/api/release", "POST", Release},   {"/api/click", "POST", Click},
    {"/api/variable", "POST", Variable}, {"/api/controls", "POST", Controls},
};

}  // namespace

ApiResponse ErrorResponse(int status, const std::string& message) {
    return {status, "application/json", Dump(json{{"error", message}})};
}

bool ParseTarget(std::string_view target, ApiRequest* request) {
    const size_t mark = target.find('?');
    std::string_view path = target.substr(0, mark);
    if (path.empty() || path[0] != '/' || !Decode(path, false, &request->path)) return false;
    request->query.clear();
    std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    while (!query.empty()) {
        const size_t end = query.find('&');
        std::string_view item = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        std::string key;
        std::string value;
        if (!Decode(item.substr(0, equals), true, &key) ||
            (equals != std::string_view::npos && !Decode(item.substr(equals + 1), true, &value)))
            return false;
        request->query.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

bool ValidClientId(const std::string& client) {
    if (client.empty() || client.size() > 64) return false;
    for (char c : client) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

ApiResponse HandleApiRequest(const ApiRequest& request, PanelDriver& driver) {
    for (const Route& route : kRoutes) {
        if (request.path != route.path) continue;
        if (request.method != route.method)
            return ErrorResponse(405, "use " + std::string(route.method) + " for " + std::string(route.path));
        return route.handle(request, driver);
    }
    if (request.path == "/api/stream") {
        if (request.method != "GET") return ErrorResponse(405, "use GET for /api/stream");
        return ErrorResponse(400, "/api/stream is an event stream (Accept: text/event-stream)");
    }
    return ErrorResponse(404, "no such API request: " + Quote(request.path));
}

bool ParseStreamParams(const ApiRequest& request, StreamParams* params, ApiResponse* error) {
    std::vector<std::pair<std::string_view, const std::string*>> query;
    if (!ReadQuery(request, {"scale", "client"}, &query, error)) return false;
    for (const auto& [key, value] : query) {
        if (key == "scale" && !ParseScale(*value, &params->scale, error)) return false;
        if (key == "client") {
            if (!ValidClientId(*value)) {
                *error = ErrorResponse(400, "client must be 1 to 64 letters, digits, '-' or '_'");
                return false;
            }
            params->client = *value;
        }
    }
    return true;
}

std::string LayoutJson(const ViewLayout& layout) {
    json gauges = json::array();
    for (const GaugeLayout& gauge : layout.gauges) {
        json areas = json::array();
        for (const AreaLayout& area : gauge.areas) {
            areas.push_back({{"id", area.info.area},
                             {"name", area.info.name},
                             {"cursor", CursorName(area.info.cursor)},
                             {"tooltip", area.info.tooltip},
                             {"repeat", area.info.repeat},
                             {"x", area.bounds.x},
                             {"y", area.bounds.y},
                             {"width", area.bounds.w},
                             {"height", area.bounds.h},
                             {"partner", area.partner}});
        }
        json regions = json::array();
        for (const HitRegion& region : gauge.regions) {
            regions.push_back({{"x", region.box.x},
                               {"y", region.box.y},
                               {"width", region.box.w},
                               {"height", region.box.h},
                               {"area", region.area}});
        }
        json sounds = json::array();
        for (const GaugeSound& sound : gauge.sounds)
            sounds.push_back({{"id", sound.id}, {"url", SoundPath(gauge.name, sound.id)}});
        gauges.push_back({{"name", gauge.name},
                          {"x", gauge.box.x},
                          {"y", gauge.box.y},
                          {"width", gauge.box.w},
                          {"height", gauge.box.h},
                          {"areas", std::move(areas)},
                          {"regions", std::move(regions)},
                          {"sounds", std::move(sounds)}});
    }
    return Dump({{"width", layout.width},
                 {"height", layout.height},
                 {"cycle_ms", layout.cycle_ms},
                 {"max_scale", kMaxViewScale},
                 {"gauges", std::move(gauges)}});
}

std::string StateJson(const Snapshot& snapshot, uint64_t events_after, size_t max_events, uint64_t sounds_after,
                      const FramePatch* patch) {
    json blocks = json::array();
    for (const BlockContents& block : snapshot.blocks) {
        json slots = json::array();
        for (uint32_t offset : block.slot_offsets)
            slots.push_back({{"offset", offset}, {"text", block.present ? SlotText(block.bytes, offset) : ""}});
        blocks.push_back({{"name", block.name},
                          {"present", block.present},
                          {"size", block.bytes.size()},
                          {"problem", block.problem},
                          {"slots", std::move(slots)}});
    }
    json variables = json::array();
    for (const HostVariable& variable : snapshot.variables)
        variables.push_back({{"id", variable.id},
                             {"name", variable.name},
                             {"value", variable.value},
                             {"min", variable.low},
                             {"max", variable.high}});
    json events = json::array();
    if (snapshot.events) {
        const std::vector<LoggedEvent>& all = *snapshot.events;
        size_t first = all.size();
        while (first > 0 && all[first - 1].number > events_after && all.size() - first < max_events) --first;
        for (size_t i = first; i < all.size(); ++i) {
            char hex[16];
            snprintf(hex, sizeof hex, "0x%X", all[i].id);
            events.push_back({{"number", all[i].number},
                              {"id", all[i].id},
                              {"hex", hex},
                              {"value", all[i].value},
                              {"name", all[i].name}});
        }
    }
    json sounds = json::array();
    if (snapshot.sounds) {
        for (const PlayedSound& sound : *snapshot.sounds) {
            if (sound.number <= sounds_after) continue;
            sounds.push_back({{"number", sound.number},
                              {"gauge", sound.gauge},
                              {"id", sound.id},
                              {"url", SoundPath(sound.gauge, sound.id)}});
        }
    }
    json state = {{"version", snapshot.version},
                  {"frame_version", snapshot.frame_version},
                  {"cycles", snapshot.cycles},
                  {"blocks", std::move(blocks)},
                  {"variables", std::move(variables)},
                  {"events", std::move(events)},
                  {"sounds", std::move(sounds)},
                  {"controls",
                   {{"lighting", snapshot.controls.lighting},
                    {"electrical_failure", snapshot.controls.electrical_failure},
                    {"selection_14", snapshot.controls.selection_14}}},
                  {"simulator",
                   {{"name", snapshot.simulator.name},
                    {"connected", snapshot.simulator.connected},
                    {"message", snapshot.simulator.message}}}};
    if (patch != nullptr && patch->bytes) {
        state["frame"] = {{"scale", patch->scale},
                          {"x", patch->box.x},
                          {"y", patch->box.y},
                          {"width", patch->box.w},
                          {"height", patch->box.h},
                          {"whole", patch->whole},
                          {patch->raw ? "rgba" : "png", Base64(*patch->bytes)}};
    }
    return Dump(state);
}

FramePatch PatchFor(const Snapshot& snapshot, int32_t scale, uint64_t since) {
    FramePatch patch;
    patch.scale = scale;
    auto frame = snapshot.frames.find(scale);
    if (frame == snapshot.frames.end()) return patch;
    const Rect whole{0, 0, frame->second->width, frame->second->height};
    patch.box = whole;
    Rect changed;
    if (since != 0 && snapshot.ChangedSince(since, &changed)) {
        changed = changed.Scaled(scale).Intersect(whole);
        if (changed.Empty()) return patch;  // no bytes: nothing to draw
        const int64_t pixels = int64_t(changed.w) * changed.h;
        if (pixels * 2 < int64_t(whole.w) * whole.h) {
            patch.box = changed;
            patch.whole = false;
            patch.raw = pixels <= kMaxRawPatchPixels;
            patch.bytes = patch.raw ? snapshot.Rgba(scale, changed) : snapshot.Png(scale, changed);
            return patch;
        }
    }
    patch.bytes = snapshot.Png(scale);
    return patch;
}

std::string StreamMessage(const Snapshot& snapshot, int32_t scale, StreamProgress* progress) {
    FramePatch patch;
    const bool new_frame = snapshot.frame_version != progress->frame_version && snapshot.frames.count(scale) != 0;
    if (new_frame) patch = PatchFor(snapshot, scale, progress->frame_version);
    std::string message = progress->version == 0 ? "retry: 1000\n" : "";
    const uint64_t newest_sound = snapshot.sounds && !snapshot.sounds->empty() ? snapshot.sounds->back().number : 0;
    if (progress->version == 0) progress->last_sound = newest_sound;
    message += "event: state\ndata: ";
    message += StateJson(snapshot, progress->last_event, kMaxStreamEvents, progress->last_sound,
                         patch.bytes ? &patch : nullptr);
    message += "\n\n";
    progress->last_sound = newest_sound;
    progress->version = snapshot.version;
    if (new_frame) progress->frame_version = snapshot.frame_version;
    if (snapshot.events && !snapshot.events->empty()) progress->last_event = snapshot.events->back().number;
    return message;
}

}  // namespace panel::web
