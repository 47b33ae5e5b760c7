// The web API of the panel: every /api/ request but the event stream is
// answered here, independent of the HTTP library, so that tests and the fuzz
// target can drive it directly. Requests are checked before anything reaches
// the panel; a bad one gets a 4xx status and {"error": "..."}.
//
//   GET  /api/panel                 layout: panel size, gauges, their mouse areas (name,
//                                   cursor (CursorName), tooltip, repeat, bounds, knob partner), the
//                                   disjoint regions in which each area answers, and their sounds
//                                   (id, url: where web_server.cpp serves the WAVE file)
//   GET  /api/state                 blocks, host variables, event log, sounds played, controls
//   GET  /api/frame.png?scale=S     the panel drawn at whole scale S (1 to kMaxViewScale)
//   GET  /api/stream?scale=S&client=ID   server-sent events "state" (see web_server.cpp)
//   POST /api/press    {"gauge": NAME, "x": X, "y": Y, "client": ID}   button down at gauge pixel (X, Y)
//                                   (NAME: a gauge's name or its short name, MCP, NDSW, ENSW or FDSW)
//   POST /api/release  {"client": ID}                                  button up
//   POST /api/click    {"gauge": NAME, "x": X, "y": Y}                 one click (a wheel step)
//   POST /api/variable {"id": ID, "value": V}     sets a host variable, V within its "min" and "max"
//   POST /api/controls {"lighting": 0..1, "electrical_failure": B, "selection_14": B}  (any of them)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/panel_state.h"
#include "web/session_runner.h"

namespace panel::web {

constexpr size_t kMaxBodyBytes = 16 * 1024;  // larger request bodies are refused (413)
constexpr size_t kMaxStreamEvents = 200;     // events one stream message carries at most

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

// Splits a request target ("/path?key=value&...") into request->path and
// request->query, %XX decoded (and '+' in the query a space); false when it
// is not a path or an escape is malformed.
bool ParseTarget(std::string_view target, ApiRequest* request);

// Answers one request under /api/ (anything else gets 404).
ApiResponse HandleApiRequest(const ApiRequest& request, PanelDriver& driver);

// The query of GET /api/stream: scale (default 1) and client (default none).
struct StreamParams {
    int32_t scale = 1;
    std::string client;
};
// Fills params, or returns false with the 4xx answer in *error.
bool ParseStreamParams(const ApiRequest& request, StreamParams* params, ApiResponse* error);

// {"error": message} with the status.
ApiResponse ErrorResponse(int status, const std::string& message);

std::string LayoutJson(const ViewLayout& layout);

// A picture for a viewer: the whole frame at a scale, or the part of it in
// box (frame pixels at that scale) that changed since the last one it got.
// A small part goes as raw RGBA bytes: a page draws those at once, where a
// PNG is decoded off its main thread and takes longer to show.
struct FramePatch {
    int32_t scale = 1;
    Rect box;
    bool whole = true;
    bool raw = false;                          // bytes are RGBA, box.w * box.h * 4; else PNG
    std::shared_ptr<const std::string> bytes;  // null: nothing to draw
};

// The most pixels of a part sent raw; bigger parts and whole frames go as PNG.
constexpr int64_t kMaxRawPatchPixels = 16384;

// The state as JSON: blocks, variables, controls, versions, the events with
// number > events_after (at most max_events, the newest), the sounds played
// with number > sounds_after ({"number", "gauge", "id", "url"}), and, when
// patch is not null, the picture {"scale", "x", "y", "width", "height",
// "whole"} with "png" or, for a raw patch, "rgba": the bytes in base64.
std::string StateJson(const Snapshot& snapshot, uint64_t events_after, size_t max_events, uint64_t sounds_after,
                      const FramePatch* patch);

// What an event stream's viewer has been sent so far.
struct StreamProgress {
    uint64_t version = 0;  // 0: nothing yet
    uint64_t frame_version = 0;
    uint64_t last_event = 0;
    uint64_t last_sound = 0;  // a viewer hears the sounds played after it came
};

// The picture that brings a viewer at scale whose frame is at frame version
// `since` (0: none) to the snapshot's frame: the part of the frame that
// changed since, or the whole frame when the viewer has none, the snapshot
// does not remember that far back, or the part is half the frame or more.
// The PNG is the snapshot's, shared by every viewer in the same place. No
// PNG when the snapshot holds no frame at scale.
FramePatch PatchFor(const Snapshot& snapshot, int32_t scale, uint64_t since);

// The "state" event (server-sent events) that brings a viewer at scale from
// *progress to the snapshot, which it then has.
std::string StreamMessage(const Snapshot& snapshot, int32_t scale, StreamProgress* progress);

// True for 1 to 64 characters of [A-Za-z0-9_-].
bool ValidClientId(const std::string& client);

}  // namespace panel::web
