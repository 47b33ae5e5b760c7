// The event stream's messages, each made once for every viewer in the same place.
#include "web/api/stream_messages.h"

#include "web/api/frame_patches.h"
#include "web/api/json_views.h"
#include "web/session/panel_state.h"

namespace panel::web {

std::string StreamMessage(const Snapshot& snapshot, int32_t scale, StreamProgress* progress) {
    FramePatch patch;
    // A frame patch is made only when the frame version moved and the snapshot holds a frame at
    // this scale. Otherwise frame_version stays, so a later snapshot with that scale still sends
    // it.
    const bool new_frame = snapshot.frame_version != progress->frame_version && snapshot.frames.count(scale) != 0;
    if (new_frame) patch = PatchFor(snapshot, scale, progress->frame_version);
    std::string message = progress->version == 0 ? "retry: 1000\n" : "";
    const uint64_t newest_sound = snapshot.sounds && !snapshot.sounds->empty() ? snapshot.sounds->back().number : 0;
    // For a first message, last_sound is set to the newest sound before StateJson runs, so sounds
    // played before the viewer came are not sent.
    if (progress->version == 0) progress->last_sound = newest_sound;
    message += "event: state\ndata: ";
    message += StateJson(snapshot, progress->version, progress->last_event, kMaxStreamEvents, progress->last_sound,
                         patch.bytes ? &patch : nullptr);
    message += "\n\n";
    progress->last_sound = newest_sound;
    progress->version = snapshot.version;
    if (new_frame) progress->frame_version = snapshot.frame_version;
    if (snapshot.events && !snapshot.events->empty()) progress->last_event = snapshot.events->back().number;
    return message;
}

std::shared_ptr<const std::string> StreamMessages::For(const std::shared_ptr<const Snapshot>& snapshot,
                                                       int32_t scale, StreamProgress* progress) {
    // The progress is copied before the lock and serves as the key: viewers at the same scale with
    // equal progress get one shared string.
    const StreamProgress from = *progress;
    std::lock_guard<std::mutex> lock(mutex_);
    // Snapshots are compared by pointer, so any different snapshot object empties the cache, even
    // one with the same contents.
    if (snapshot != snapshot_) {
        snapshot_ = snapshot;
        made_.clear();
    }
    for (const Made& made : made_) {
        if (made.scale == scale && made.from == from) {
            *progress = made.to;
            return made.message;
        }
    }
    // StreamMessage advances *progress, and that result is kept as the entry's "to" for later
    // viewers that match.
    auto message = std::make_shared<const std::string>(StreamMessage(*snapshot, scale, progress));
    made_.push_back({scale, from, *progress, message});
    return message;
}

}  // namespace panel::web
