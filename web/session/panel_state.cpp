// Layout look-ups, lazily encoded snapshot frames and slot texts.
#include "web/session/panel_state.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "frame/slot_display.h"
#include "web/session/png_encode.h"

namespace panel::web {

// Full names are searched across every gauge before any short name, so one gauge's full name wins
// over another gauge's equal short name. A gauge without a short name never matches on it.
int ViewLayout::FindGauge(const std::string& name) const {
    for (size_t i = 0; i < gauges.size(); ++i)
        if (gauges[i].name == name) return static_cast<int>(i);
    for (size_t i = 0; i < gauges.size(); ++i)
        if (!gauges[i].short_name.empty() && gauges[i].short_name == name) return static_cast<int>(i);
    return -1;
}

std::string ViewLayout::GaugeNames() const {
    std::string list;
    for (const GaugeLayout& gauge : gauges) {
        if (!list.empty()) list += ", ";
        list += gauge.name;
        if (!gauge.short_name.empty()) list += " (" + gauge.short_name + ")";
    }
    return list.empty() ? "none" : list;
}

// The path is rebuilt unescaped for each sound and compared whole. A name that SoundPath escapes
// therefore matches only after the caller has decoded the request path, e.g. "/sounds/A B/7.wav"
// for gauge "A B" and id 7.
const GaugeSound* ViewLayout::FindSound(std::string_view decoded_path) const {
    for (const GaugeLayout& gauge : gauges)
        for (const GaugeSound& sound : gauge.sounds)
            if (decoded_path == "/sounds/" + gauge.name + "/" + std::to_string(sound.id) + ".wav") return &sound;
    return nullptr;
}

std::string SoundPath(const std::string& gauge, uint32_t id) {
    std::string path = "/sounds/";
    for (char c : gauge) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (plain) {
            path += c;
        } else {
            char escaped[4];
            // "%%%02X" writes '%' and two uppercase hex digits, three characters plus the NUL that
            // escaped[4] holds. The unsigned char cast makes a byte of 0x80 or above print as two
            // digits rather than sign-extended.
            snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            path += escaped;
        }
    }
    return path + "/" + std::to_string(id) + ".wav";
}

namespace {

// Centres are kept doubled (2x + w), so odd sizes stay exact without halving, and int64 keeps the
// squares from overflowing. For {0,0,4,2} and {4,0,4,2}: dx = 4 - 12 = -8, giving 64, four times
// the true 16. Callers only compare results, so the scale does not matter.
int64_t CentreDistanceSquared(const Rect& a, const Rect& b) {
    const int64_t dx = (2 * int64_t(a.x) + a.w) - (2 * int64_t(b.x) + b.w);
    const int64_t dy = (2 * int64_t(a.y) + a.h) - (2 * int64_t(b.y) + b.h);
    return dx * dx + dy * dy;
}

bool IsArrow(Cursor cursor) { return cursor == Cursor::kUpArrow || cursor == Cursor::kDownArrow; }

}  // namespace

std::vector<AreaLayout> CollectAreas(std::vector<HitRegion>* regions) {
    std::vector<AreaLayout> areas;
    for (HitRegion& region : *regions) {
        size_t index = 0;
        while (index < areas.size() && areas[index].info != region.info) ++index;
        if (index == areas.size())
            areas.push_back({region.info, region.box, -1});
        else
            areas[index].bounds = areas[index].bounds.Union(region.box);
        // After a push_back, index equals the new area's position, so it is valid in both
        // branches.
        region.area = index;
    }
    // Each arrow area's partner: the nearest touching area with the other arrow.
    for (AreaLayout& area : areas) {
        if (!IsArrow(area.info.cursor)) continue;
        int64_t nearest = 0;
        for (size_t other = 0; other < areas.size(); ++other) {
            const AreaLayout& candidate = areas[other];
            if (!IsArrow(candidate.info.cursor) || candidate.info.cursor == area.info.cursor ||
                !area.bounds.Touches(candidate.bounds))
                continue;
            const int64_t distance = CentreDistanceSquared(area.bounds, candidate.bounds);
            // partner < 0 accepts the first candidate whatever nearest holds. After that only a
            // strictly smaller distance replaces it, so on a tie the lower index stays.
            if (area.partner < 0 || distance < nearest) {
                area.partner = static_cast<int>(other);
                nearest = distance;
            }
        }
    }
    return areas;
}

// Walks the changes newest-first, following the chain version to since. With frame_version 9 and
// changes {7 from 5, box A}, {9 from 7, box B}: since 5 gives A∪B. Since 6 passes over 6 and ends
// at 5, so it returns false. Since 9 runs no step and yields an empty box. *box is left untouched
// on false.
bool Snapshot::ChangedSince(uint64_t since, Rect* box) const {
    Rect changed;
    uint64_t reached = frame_version;
    for (auto change = frame_changes.rbegin(); change != frame_changes.rend() && reached > since; ++change) {
        if (change->version != reached) return false;
        changed = changed.Union(change->box);
        reached = change->since;
    }
    if (reached != since) return false;
    *box = changed;
    return true;
}

std::shared_ptr<const std::string> Snapshot::Png(int32_t scale) const {
    auto frame = frames.find(scale);
    if (frame == frames.end()) return nullptr;
    // The whole frame goes through the same cache, keyed by its full box.
    return Png(scale, Rect{0, 0, frame->second->width, frame->second->height});
}

std::shared_ptr<const std::string> Snapshot::Png(int32_t scale, const Rect& box) const {
    return Encode(scale, box, Encoding::kPng);
}

std::shared_ptr<const std::string> Snapshot::Runs(int32_t scale, const Rect& box) const {
    return Encode(scale, box, Encoding::kRuns);
}

std::shared_ptr<const std::string> Snapshot::Encode(int32_t scale, const Rect& box, Encoding encoding) const {
    auto frame = frames.find(scale);
    if (frame == frames.end()) return nullptr;
    // Held while encoding: the viewers asking for the same wait for it.
    std::lock_guard<std::mutex> lock(encoded_mutex_);
    for (const Encoded& encoded : encoded_)
        if (encoded.scale == scale && encoded.box == box && encoded.encoding == encoding) return encoded.bytes;
    auto bytes = std::make_shared<const std::string>(encoding == Encoding::kPng ? EncodePng(*frame->second, box)
                                                                                : EncodeRuns(*frame->second, box));
    encoded_.push_back({scale, box, encoding, bytes});
    return bytes;
}

Rect ChangedBox(const RgbaImage& before, const RgbaImage& after) {
    // A pixel vector whose length differs from the other frame's counts as a size change, and the
    // whole new frame is reported.
    if (before.width != after.width || before.height != after.height || before.pixels.size() != after.pixels.size())
        return {0, 0, after.width, after.height};
    const size_t stride = static_cast<size_t>(after.width) * 4;
    int32_t top = -1;
    int32_t bottom = -1;
    int32_t left = after.width;
    int32_t right = -1;
    for (int32_t y = 0; y < after.height; ++y) {
        const uint8_t* a = before.pixels.data() + stride * static_cast<size_t>(y);
        const uint8_t* b = after.pixels.data() + stride * static_cast<size_t>(y);
        // Whole rows are compared first, so the per-pixel scans below run only on rows that
        // differ, and each such row has at least one differing pixel.
        if (memcmp(a, b, stride) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int32_t x = 0;
        while (x < left && memcmp(a + x * 4, b + x * 4, 4) == 0) ++x;
        left = std::min(left, x);
        x = after.width - 1;
        while (x > right && memcmp(a + x * 4, b + x * 4, 4) == 0) --x;
        right = std::max(right, x);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

std::string SlotText(const std::vector<uint8_t>& block, uint32_t offset) {
    if (offset >= block.size()) return {};
    char text[kShownSlotTextSize];
    // Only the bytes left in the block are passed, so the display is bounded by the block's end.
    // The result is read up to text's first NUL.
    ShowSlotText(block.data() + offset, block.size() - offset, text);
    return text;
}

}  // namespace panel::web
