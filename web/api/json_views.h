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

// The state as JSON: blocks, variables, controls, versions, the events with
// number > events_after (at most max_events, the newest), the sounds played
// with number > sounds_after ({"number", "gauge", "id", "url"}), and, when
// patch is not null, the picture {"scale", "x", "y", "width", "height",
// "whole"} with "png" or, for a raw patch, "rgba": the bytes in base64.
std::string StateJson(const Snapshot& snapshot, uint64_t events_after, size_t max_events, uint64_t sounds_after,
                      const FramePatch* patch);

}  // namespace panel::web
