// Request bodies, fields and queries checked, with the messages a bad one gets.
#include "web/api/request_checks.h"

#include <cctype>
#include <limits>

#include <nlohmann/json.hpp>

#include "web/api/json_views.h"
#include "web/http/http_limits.h"
#include "web/session/panel_state.h"

namespace panel::web {
namespace {

using nlohmann::json;

constexpr size_t kMaxClientIdChars = 64;

// Only the media type before any ';' counts, trimmed of spaces and tabs and compared without
// regard to case: "Application/JSON; charset=utf-8" passes, while "application/json-patch" fails
// on its length.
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

}  // namespace

// The body is always a JSON object whose single key "error" holds the message.
ApiResponse ErrorResponse(int status, const std::string& message) {
    return {status, "application/json", JsonText(json{{"error", message}})};
}

// Only the first 48 bytes are kept, so a 50-byte key is shown as those 48 followed by "...", all
// between double quotes.
std::string Quote(std::string_view text) {
    constexpr size_t kShown = 48;
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

// The checks run in a fixed order, and the first to fail sets *error: content type (415), size
// (413), syntax (400), object shape (400), then unknown fields (400). With an empty allowed list,
// "{}" still passes.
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
    // Every key must match one of the allowed names; the first key that matches none ends the
    // parse, and *body keeps the parsed object.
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

// A fractional number such as 3.5 is not an integer in nlohmann's sense, so it takes the "whole
// number" error. When the range check fails, *out already holds the value read. With min -5 and
// max 10, a value of 12 gets "must be from -5 to 10".
bool GetInteger(const json& body, const char* key, int64_t min, int64_t max, int64_t* out, ApiResponse* error) {
    auto it = body.find(key);
    if (it == body.end()) {
        *error = ErrorResponse(400, std::string("missing field \"") + key + "\"");
        return false;
    }
    bool in_range = false;
    // The comparison with max is done as unsigned, so a value above max stops the check before the
    // signed cast is compared with min.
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

// An absent "client" is not an error and leaves *client untouched; a number or any other
// non-string is refused.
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

// The gauge is checked first (missing, not a string, then unknown, which gets 404 with the panel's
// gauge names), then x and y, then the box. The outputs are written only when every check passes.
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
    int index = layout.FindGauge(gauge_name);
    if (index < 0) {
        *error = ErrorResponse(404, "unknown gauge " + Quote(gauge_name) +
                                        " (the panel's gauges: " + layout.GaugeNames() + ")");
        return false;
    }
    // Both coordinates must fit in int32 before the box check, so the casts below keep their
    // values.
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    int64_t px = 0;
    int64_t py = 0;
    if (!GetInteger(body, "x", -kLimit, kLimit, &px, error) || !GetInteger(body, "y", -kLimit, kLimit, &py, error))
        return false;
    const Rect& box = layout.gauges[static_cast<size_t>(index)].box;
    // The point is relative to the gauge's box: for a 100 x 40 box, (99, 39) is accepted but (100,
    // 10) is refused, because px must be below w.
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

// found is appended to and never cleared, and entries already in it count as seen. Its pointers
// refer to strings in request.query, so request must outlive found.
bool ReadQuery(const ApiRequest& request, std::initializer_list<std::string_view> allowed,
               std::vector<std::pair<std::string_view, const std::string*>>* found, ApiResponse* error) {
    for (const auto& [key, value] : request.query) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) {
            *error = ErrorResponse(400, "unknown query parameter " + Quote(key));
            return false;
        }
        // Duplicates are found by a linear scan of what was kept so far; "?scale=1&scale=2" fails
        // on the second scale.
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
    // At most two digits are taken, so value cannot overflow. "08" gives 8, while "0", "+3" and
    // "123" are all refused.
    bool ok = !text.empty() && text.size() <= 2;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        ok = text[i] >= '0' && text[i] <= '9';
        // A non-digit still changes value here, but ok is already false, so the loop stops and the
        // value is refused.
        value = value * 10 + (text[i] - '0');
    }
    if (!ok || value < 1 || value > kMaxViewScale) {
        *error = ErrorResponse(400, "scale must be a whole number from 1 to " + std::to_string(kMaxViewScale));
        return false;
    }
    *scale = value;
    return true;
}

// Only ASCII letters, digits, '-' and '_' pass, so each byte of a multibyte UTF-8 character fails.
bool ValidClientId(const std::string& client) {
    if (client.empty() || client.size() > kMaxClientIdChars) return false;
    for (char c : client) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Parameters that are absent keep their defaults. On failure, *params may be partly filled: with
// "?scale=2&client=%21" the scale becomes 2, and then the decoded client "!" is refused.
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

}  // namespace panel::web
