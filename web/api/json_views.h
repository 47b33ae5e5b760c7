// The panel's layout and live state as the JSON the page reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace panel::web {

struct FramePatch;
struct Snapshot;
struct ViewLayout;

// The JSON text of a value, invalid UTF-8 replaced.
std::string JsonText(const nlohmann::json& value);

std::string LayoutJson(const ViewLayout& layout);

// The state as JSON, or what changed of it since version `since` (0:
// everything, with "full": true). Always "version", "frame_version" and
// "cycles"; then whatever changed since:
//   "blocks" (full) or "changed_blocks" (each with its "index"),
//   "variables" (ids, names, ranges and values) or, when only the values
//     changed, "values" in the same order,
//   "events" with number > events_after (at most max_events, the newest),
//   "sounds" played with number > sounds_after ({"number", "gauge", "id", "url"}),
//   "controls", "simulator",
// (events and sounds always in a full state, else only when there are any)
// and, when patch is not null, the picture "frame": {"scale", "x", "y",
// "width", "height", "whole"} with "png" or, for a patch of palette runs,
// "runs": the bytes in base64.
std::string StateJson(const Snapshot& snapshot, uint64_t since, uint64_t events_after, size_t max_events,
                      uint64_t sounds_after, const FramePatch* patch);

}  // namespace panel::web
