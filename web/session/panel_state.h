// What the web view knows of the panel: its layout with the cursor and
// tooltip regions of every gauge (fixed), and snapshots of the live state
// (frame, blocks, variables, events, controls), each immutable once made.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "web/session/panel_session.h"

namespace panel::web {

// Largest whole scale a frame is drawn at. A change costs drawing the
// changed part at each scale in use and one PNG encoding of it per scale,
// shared by the viewers (bench/web); a whole frame, for a new viewer or a
// change of most of the panel, is encoded once per scale.
constexpr int32_t kMaxViewScale = 4;
constexpr size_t kKeptEvents = 500;       // events a snapshot keeps, newest last
constexpr size_t kKeptSounds = 32;        // sounds played a snapshot keeps, newest last
constexpr size_t kKeptFrameChanges = 16;  // frame changes a snapshot remembers, for viewers a few frames behind

// A box of a gauge (gauge pixels) in which the host shows one cursor and
// tooltip and one mouse area answers.
struct HitRegion {
    Rect box;
    PointerTarget info;
    size_t area = 0;  // index in the gauge's areas (set by CollectAreas)
};

// One mouse area of a gauge as a viewer knows it. A knob is a pair of areas
// with the up and the down arrow that touch each other: each is the other's
// partner, the up arrow's side raising the value and the down arrow's side
// lowering it.
struct AreaLayout {
    PointerTarget info;
    Rect bounds;       // the smallest box around the area's regions
    int partner = -1;  // index of the knob's other half in the gauge's areas, or -1
};

struct GaugeLayout {
    std::string name;
    Rect box;                        // panel pixels
    std::vector<HitRegion> regions;  // disjoint; points outside all show the default cursor
    std::vector<AreaLayout> areas{};
    std::vector<GaugeSound> sounds{};
    std::string short_name{};  // empty for none
};

// The panel as the page lays it out: its size, the host's rhythm, and each
// gauge with its cursor and tooltip regions.
struct ViewLayout {
    int32_t width = 0;
    int32_t height = 0;
    double cycle_ms = 0.0;
    std::vector<GaugeLayout> gauges;

    // Index of the gauge called `name` (its name or its short name), or -1.
    int FindGauge(const std::string& name) const;
    // The gauges' names for a message, each with its short name where it has
    // one: "TLX-M410-MCP-v3s (MCP), Other"; "none" for no gauges.
    std::string GaugeNames() const;
    // The sound at a path SoundPath gives, %-escapes decoded; null when there is none.
    const GaugeSound* FindSound(std::string_view decoded_path) const;
};

// Where the page fetches a gauge's sound: "/sounds/GAUGE/ID.wav", the
// gauge's name %-encoded where it is not a letter, digit, '-', '_' or '.'.
std::string SoundPath(const std::string& gauge, uint32_t id);

// Turns "what does the host show at each point" into disjoint boxes: runs of
// equal info along each row, merged with the same run of the rows above.
// Points with the default cursor and no tooltip belong to no region.
template <typename InfoAt>
std::vector<HitRegion> CollectHitRegions(int32_t width, int32_t height, InfoAt info_at);

// The areas of a gauge's regions, one for each distinct PointerTarget in the
// order of their first region, with their bounds and knob partners; sets
// each region's area index.
std::vector<AreaLayout> CollectAreas(std::vector<HitRegion>* regions);

// The pixels went from the frame at frame version `since` to the one at
// `version` (the next frame version) inside box (panel pixels).
struct FrameChange {
    uint64_t version = 0;
    uint64_t since = 0;
    Rect box;
};

// The live state after a host cycle or command. version grows by one with
// every change a viewer could see; frame_version is the version at which the
// pixels last changed.
struct Snapshot {
    uint64_t version = 0;
    uint64_t frame_version = 0;
    uint64_t cycles = 0;
    std::map<int32_t, std::shared_ptr<const RgbaImage>> frames;  // by scale; scale 1 always
    std::vector<FrameChange> frame_changes;                      // the newest kKeptFrameChanges, oldest first
    std::vector<BlockContents> blocks;
    std::vector<HostVariable> variables;
    std::shared_ptr<const std::vector<LoggedEvent>> events;  // the newest kKeptEvents
    std::shared_ptr<const std::vector<PlayedSound>> sounds;  // the newest kKeptSounds
    PanelControls controls;
    SimulatorStatus simulator;
    // The version at which each part last changed, so that a viewer that has
    // version v is sent only the parts changed since: each block (same order
    // as blocks), the variables' list (ids, names, ranges), their values, the
    // controls and the simulator's status.
    std::vector<uint64_t> block_versions;
    uint64_t variable_list_version = 0;
    uint64_t variable_values_version = 0;
    uint64_t controls_version = 0;
    uint64_t simulator_version = 0;

    // The box of panel pixels outside which the frame is the same as at frame
    // version `since` (empty when since is frame_version); false when the
    // snapshot does not remember that far back.
    bool ChangedSince(uint64_t since, Rect* box) const;

    // The frame at scale as PNG bytes, or the part of it in box (frame
    // pixels, within the frame), encoded once and kept for every viewer that
    // asks for the same; null when the snapshot holds no frame at that scale.
    std::shared_ptr<const std::string> Png(int32_t scale) const;
    std::shared_ptr<const std::string> Png(int32_t scale, const Rect& box) const;
    // The part in box as palette runs (EncodeRuns), kept in the same way;
    // empty bytes for a part of too many colours.
    std::shared_ptr<const std::string> Runs(int32_t scale, const Rect& box) const;

private:
    enum class Encoding { kPng, kRuns };
    struct Encoded {
        int32_t scale;
        Rect box;
        Encoding encoding;
        std::shared_ptr<const std::string> bytes;
    };
    std::shared_ptr<const std::string> Encode(int32_t scale, const Rect& box, Encoding encoding) const;
    mutable std::mutex encoded_mutex_;
    mutable std::vector<Encoded> encoded_;
};

// The smallest box holding every pixel in which two frames of one size
// differ; empty (width 0) when they are equal. Frames of different sizes
// differ everywhere.
Rect ChangedBox(const RgbaImage& before, const RgbaImage& after);

// The shown text (frame/slot_display.h) of the slot at offset of a block's
// bytes; empty for a slot past the block's end.
std::string SlotText(const std::vector<uint8_t>& block, uint32_t offset);

template <typename InfoAt>
std::vector<HitRegion> CollectHitRegions(int32_t width, int32_t height, InfoAt info_at) {
    std::vector<HitRegion> done;
    std::vector<HitRegion> open;  // regions that reach the previous row
    for (int32_t y = 0; y < height; ++y) {
        std::vector<HitRegion> row;
        int32_t x = 0;
        while (x < width) {
            PointerTarget info = info_at(x, y);
            int32_t end = x + 1;
            while (end < width && info_at(end, y) == info) ++end;
            if (info != PointerTarget{}) row.push_back({{x, y, end - x, 1}, info});
            x = end;
        }
        std::vector<HitRegion> next;
        for (HitRegion& run : row) {
            bool extended = false;
            for (HitRegion& region : open) {
                if (region.box.h > 0 && region.box.x == run.box.x && region.box.w == run.box.w &&
                    region.info == run.info) {
                    region.box.h += 1;
                    next.push_back(region);
                    region.box.h = 0;  // taken
                    extended = true;
                    break;
                }
            }
            if (!extended) next.push_back(run);
        }
        for (HitRegion& region : open)
            if (region.box.h > 0) done.push_back(region);
        open = std::move(next);
    }
    for (HitRegion& region : open) done.push_back(region);
    return done;
}

}  // namespace panel::web
