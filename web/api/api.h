// The web API of the panel: every /api/ request but the event stream is
// answered here, independent of the HTTP library, so that tests and the fuzz
// target can drive it directly. Requests are checked before anything reaches
// the panel; a bad one gets a 4xx status and {"error": "..."}.
//
//   GET  /api/panel                 layout: panel size, gauges, their mouse areas (name,
//                                   cursor (CursorName), tooltip, repeat, bounds, knob partner), the
//                                   disjoint regions in which each area answers, and their sounds
//                                   (id, url: where the request router serves the WAVE file)
//   GET  /api/state                 blocks, host variables, event log, sounds played, controls
//   GET  /api/frame.png?scale=S     the panel drawn at whole scale S (1 to kMaxViewScale)
//   GET  /api/stream?scale=S&client=ID   server-sent events "state" (stream_messages.h)
//   POST /api/press    {"gauge": NAME, "x": X, "y": Y, "client": ID}   button down at gauge pixel (X, Y)
//                                   held for page ID (required) until its release, the end of its
//                                   stream (client=ID) or kMaxHeldPress, whichever comes first
//                                   (NAME: a gauge's name or its short name, MCP, NDSW, ENSW or FDSW)
//   POST /api/release  {"client": ID}                                  button up
//   POST /api/click    {"gauge": NAME, "x": X, "y": Y}                 one click (a wheel step)
//   POST /api/variable {"id": ID, "value": V}     sets a host variable, V within its "min" and "max"
//   POST /api/controls {"lighting": 0..1, "electrical_failure": B, "selection_14": B}  (any of them)
//
// The files beside this one: request_target (the path and query, %-decoded),
// request_checks (bodies, fields and queries checked), api_routes (each
// request's answer), json_views (layout and state as JSON), frame_patches
// (which picture a viewer needs) and stream_messages (the event stream's
// messages).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace panel::web {

class SharedPanel;

struct ApiRequest {
    std::string method;                                      // "GET", "POST", ...
    std::string path;                                        // decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string content_type;                                // the header's value, "" when absent
    std::string body;
};

struct ApiResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// Answers one request under /api/ (anything else gets 404).
ApiResponse HandleApiRequest(const ApiRequest& request, SharedPanel& panel);

// {"error": message} with the status.
ApiResponse ErrorResponse(int status, const std::string& message);

}  // namespace panel::web
