// The messages of GET /api/stream: server-sent events "state", each bringing
// one viewer from what it was sent before to the latest snapshot.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace panel::web {

struct Snapshot;

constexpr size_t kMaxStreamEvents = 200;  // events one stream message carries at most

// What an event stream's viewer has been sent so far.
struct StreamProgress {
    uint64_t version = 0;  // 0: nothing yet
    uint64_t frame_version = 0;
    uint64_t last_event = 0;
    uint64_t last_sound = 0;  // a viewer hears the sounds played after it came
    bool operator==(const StreamProgress&) const = default;
};

// The "state" event that brings a viewer at scale from *progress to the
// snapshot, which it then has: everything when it has nothing yet, then only
// what changed since what it has (StateJson).
std::string StreamMessage(const Snapshot& snapshot, int32_t scale, StreamProgress* progress);

// The stream messages of the latest snapshot, each made once: viewers at
// the same scale that have the same are sent the same bytes. Safe to call
// from any thread; a newer snapshot replaces what was kept.
class StreamMessages {
public:
    std::shared_ptr<const std::string> For(const std::shared_ptr<const Snapshot>& snapshot, int32_t scale,
                                           StreamProgress* progress);

private:
    struct Made {
        int32_t scale;
        StreamProgress from;
        StreamProgress to;
        std::shared_ptr<const std::string> message;
    };
    std::mutex mutex_;
    std::shared_ptr<const Snapshot> snapshot_;
    std::vector<Made> made_;
};

}  // namespace panel::web
