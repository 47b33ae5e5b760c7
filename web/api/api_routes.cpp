// Each API request's answer: the route table and one handler per request.
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "web/api/api.h"
#include "web/api/json_views.h"
#include "web/api/request_checks.h"
#include "web/session/shared_panel.h"

namespace panel::web {
namespace {

using nlohmann::json;

// Turns a panel action's outcome into a response; kStopped, and any value not listed, ends as 503.
ApiResponse Done(ActionResult result) {
    switch (result) {
        case ActionResult::kDone: return {200, "application/json", "{\"ok\":true}"};
        case ActionResult::kInvalid: return ErrorResponse(400, "the request does not fit the panel");
        case ActionResult::kUnknownVariable: return ErrorResponse(404, "unknown host variable");
        case ActionResult::kStopped: break;
    }
    return ErrorResponse(503, "the panel is shutting down");
}

ApiResponse Frame(const ApiRequest& request, SharedPanel& panel) {
    ApiResponse error;
    std::vector<std::pair<std::string_view, const std::string*>> query;
    // Only scale is accepted as a query key, and without it the frame is drawn at scale 1; a
    // repeated scale is parsed each time.
    if (!ReadQuery(request, {"scale"}, &query, &error)) return error;
    int32_t scale = 1;
    for (const auto& [key, value] : query)
        if (!ParseScale(*value, &scale, &error)) return error;
    std::shared_ptr<const std::string> png = panel.FramePng(scale);
    // A null or empty PNG means the panel can no longer draw, so it is reported as shutting down
    // and not as a bad request.
    if (!png || png->empty()) return ErrorResponse(503, "no frame: the panel is shutting down");
    return {200, "image/png", *png};
}

// Where a press or a click goes: the body, with only the allowed fields,
// names a gauge and a point inside it.
struct GaugePoint {
    // Index of the gauge in the panel's layout, filled in by GetGaugePoint.
    size_t gauge = 0;
    int32_t x = 0;
    int32_t y = 0;
};
bool ReadGaugePoint(const ApiRequest& request, SharedPanel& panel, std::initializer_list<std::string_view> allowed,
                    json* body, GaugePoint* point, ApiResponse* error) {
    // Short-circuits: the gauge and point are read only from a body that parsed with just the
    // allowed fields.
    return ParseBody(request, allowed, body, error) &&
           GetGaugePoint(*body, panel.Layout(), &point->gauge, &point->x, &point->y, error);
}

ApiResponse Press(const ApiRequest& request, SharedPanel& panel) {
    json body;
    ApiResponse error;
    GaugePoint point;
    std::string client;
    // Unlike Release, a press refuses an empty client below, since something must end the press.
    if (!ReadGaugePoint(request, panel, {"gauge", "x", "y", "client"}, &body, &point, &error) ||
        !GetClient(body, &client, &error))
        return error;
    // The press is the page's to end: its release, or its stream closing.
    if (client.empty()) return ErrorResponse(400, "missing field \"client\": a press needs the page's client id");
    return Done(panel.Press(point.gauge, point.x, point.y, client));
}

ApiResponse Release(const ApiRequest& request, SharedPanel& panel) {
    json body;
    ApiResponse error;
    std::string client;
    // The client is passed on as read; an empty one is not refused here.
    if (!ParseBody(request, {"client"}, &body, &error) || !GetClient(body, &client, &error)) return error;
    return Done(panel.Release(client));
}

ApiResponse Click(const ApiRequest& request, SharedPanel& panel) {
    json body;
    ApiResponse error;
    GaugePoint point;
    if (!ReadGaugePoint(request, panel, {"gauge", "x", "y"}, &body, &point, &error)) return error;
    return Done(panel.Click(point.gauge, point.x, point.y));
}

ApiResponse Variable(const ApiRequest& request, SharedPanel& panel) {
    json body;
    ApiResponse error;
    int64_t id = 0;
    if (!ParseBody(request, {"id", "value"}, &body, &error) ||
        !GetInteger(body, "id", 0, std::numeric_limits<uint32_t>::max(), &id, &error))
        return error;
    auto value = body.find("value");
    if (value == body.end()) return ErrorResponse(400, "missing field \"value\"");
    // Any JSON number is read as a double and must be finite before the range check.
    if (!value->is_number() || !std::isfinite(value->get<double>()))
        return ErrorResponse(400, "field \"value\" must be a finite number");
    const double number = value->get<double>();
    // The range comes from the latest snapshot; if the variable is gone by the time SetVariable
    // runs, its kUnknownVariable gets the same 404 text as this lookup.
    const std::shared_ptr<const Snapshot> latest = panel.Latest();
    const HostVariable* variable = nullptr;
    for (const HostVariable& known : latest->variables)
        if (known.id == id) variable = &known;
    if (variable == nullptr) return ErrorResponse(404, "unknown host variable " + std::to_string(id));
    // The negated test refuses a value that fails either bound; for low 0 and high 100 the message
    // ends "must be from 0 to 100".
    if (!(number >= variable->low && number <= variable->high)) {
        char range[64];
        snprintf(range, sizeof range, "from %g to %g", variable->low, variable->high);
        return ErrorResponse(400, "host variable " + std::to_string(id) + " (" + variable->name + ") must be " + range);
    }
    ActionResult result = panel.SetVariable(static_cast<uint32_t>(id), number);
    if (result == ActionResult::kUnknownVariable)
        return ErrorResponse(404, "unknown host variable " + std::to_string(id));
    return Done(result);
}

ApiResponse Controls(const ApiRequest& request, SharedPanel& panel) {
    json body;
    ApiResponse error;
    if (!ParseBody(request, {"lighting", "electrical_failure", "selection_14"}, &body, &error)) return error;
    ControlsChange change;
    // lighting must be a number from 0 to 1 and every other key a boolean; only the fields present
    // in the body are set in change.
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
    // Checked after the loop, so an empty object {} is refused while any one control is enough.
    if (body.empty()) return ErrorResponse(400, "no control given");
    return Done(panel.ChangeControls(change));
}

struct Route {
    std::string_view path;
    std::string_view method;
    ApiResponse (*handle)(const ApiRequest&, SharedPanel&);
};

ApiResponse Layout(const ApiRequest& request, SharedPanel& panel) {
    // Any query parameter is refused, not ignored.
    if (!request.query.empty()) return ErrorResponse(400, "this request takes no query parameters");
    return {200, "application/json", LayoutJson(panel.Layout())};
}

ApiResponse State(const ApiRequest& request, SharedPanel& panel) {
    if (!request.query.empty()) return ErrorResponse(400, "this request takes no query parameters");
    // since 0 gives a full state with up to kKeptEvents events, every sound, and no frame.
    return {200, "application/json", StateJson(*panel.Latest(), 0, 0, kKeptEvents, 0, nullptr)};
}

// Looked up by path first, so a known path with the wrong method gets 405 naming the right method,
// not 404.
const Route kRoutes[] = {
    {"/api/panel", "GET", Layout},       {"/api/state", "GET", State},        {"/api/frame.png", "GET", Frame},
    {"/api/press", "POST", Press},       {"/api/release", "POST", Release},   {"/api/click", "POST", Click},
    {"/api/variable", "POST", Variable}, {"/api/controls", "POST", Controls},
};

}  // namespace

ApiResponse HandleApiRequest(const ApiRequest& request, SharedPanel& panel) {
    for (const Route& route : kRoutes) {
        if (request.path != route.path) continue;
        if (request.method != route.method)
            return ErrorResponse(405, "use " + std::string(route.method) + " for " + std::string(route.path));
        return route.handle(request, panel);
    }
    // The event stream is not answered here; a GET that reaches this point without stream handling
    // gets 400.
    if (request.path == "/api/stream") {
        if (request.method != "GET") return ErrorResponse(405, "use GET for /api/stream");
        return ErrorResponse(400, "/api/stream is an event stream (Accept: text/event-stream)");
    }
    return ErrorResponse(404, "no such API request: " + Quote(request.path));
}

}  // namespace panel::web
