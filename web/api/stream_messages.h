// The messages of GET /api/stream: server-sent events "state", each bringing
// one viewer from what it was sent before to the latest snapshot.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace panel::web {

struct Snapshot;

constexpr size_t kMaxStreamEvents = 200;  // events one stream message carries at most

// What an event stream's viewer has been sent so far.
struct StreamProgress {
    uint64_t version = 0;  // 0: nothing yet
    uint64_t frame_version = 0;
    uint64_t last_event = 0;
    uint64_t last_sound = 0;  // a viewer hears the sounds played after it came
};

// The "state" event that brings a viewer at scale from *progress to the
// snapshot, which it then has.
std::string StreamMessage(const Snapshot& snapshot, int32_t scale, StreamProgress* progress);

}  // namespace panel::web
