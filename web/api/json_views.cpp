// The layout and state JSON of the web API.
#include "web/api/json_views.h"

#include <stdio.h>

#include <nlohmann/json.hpp>

#include "web/api/frame_patches.h"
#include "web/session/panel_state.h"
#include "web/session/png_encode.h"

namespace panel::web {

using nlohmann::json;

// Compact output; invalid UTF-8 in names or text is replaced instead of making dump throw.
std::string JsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string LayoutJson(const ViewLayout& layout) {
    json gauges = json::array();
    for (const GaugeLayout& gauge : layout.gauges) {
        json areas = json::array();
        for (const AreaLayout& area : gauge.areas) {
            areas.push_back({{"id", area.info.area},
                             {"name", area.info.name},
                             {"cursor", CursorName(area.info.cursor)},
                             {"tooltip", area.info.tooltip},
                             {"repeat", area.info.repeat},
                             {"x", area.bounds.x},
                             {"y", area.bounds.y},
                             {"width", area.bounds.w},
                             {"height", area.bounds.h},
                             {"partner", area.partner}});
        }
        json regions = json::array();
        for (const HitRegion& region : gauge.regions) {
            regions.push_back({{"x", region.box.x},
                               {"y", region.box.y},
                               {"width", region.box.w},
                               {"height", region.box.h},
                               {"area", region.area}});
        }
        json sounds = json::array();
        for (const GaugeSound& sound : gauge.sounds)
            sounds.push_back({{"id", sound.id}, {"url", SoundPath(gauge.name, sound.id)}});
        gauges.push_back({{"name", gauge.name},
                          {"x", gauge.box.x},
                          {"y", gauge.box.y},
                          {"width", gauge.box.w},
                          {"height", gauge.box.h},
                          {"areas", std::move(areas)},
                          {"regions", std::move(regions)},
                          {"sounds", std::move(sounds)}});
    }
    // max_scale tells the page the highest scale frame requests accept.
    return JsonText({{"width", layout.width},
                 {"height", layout.height},
                 {"cycle_ms", layout.cycle_ms},
                 {"max_scale", kMaxViewScale},
                 {"gauges", std::move(gauges)}});
}

namespace {

json BlockJson(const BlockContents& block) {
    json slots = json::array();
    for (uint32_t offset : block.slot_offsets)
        slots.push_back({{"offset", offset}, {"text", block.present ? SlotText(block.bytes, offset) : ""}});
    return {{"name", block.name},
            {"present", block.present},
            {"size", block.bytes.size()},
            {"problem", block.problem},
            {"slots", std::move(slots)}};
}

// since 0 counts as everything changed; otherwise only a part whose version is newer than the
// viewer's is sent.
bool ChangedSince(uint64_t part_version, uint64_t since) { return since == 0 || part_version > since; }

}  // namespace

std::string StateJson(const Snapshot& snapshot, uint64_t since, uint64_t events_after, size_t max_events,
                      uint64_t sounds_after, const FramePatch* patch) {
    const bool full = since == 0;
    json state = {{"version", snapshot.version}, {"frame_version", snapshot.frame_version}, {"cycles", snapshot.cycles}};
    if (full) {
        state["full"] = true;
        json blocks = json::array();
        for (const BlockContents& block : snapshot.blocks) blocks.push_back(BlockJson(block));
        state["blocks"] = std::move(blocks);
    } else {
        json changed = json::array();
        for (size_t i = 0; i < snapshot.blocks.size(); ++i) {
            // A block with no entry in block_versions is always sent, so a versions list shorter
            // than blocks sends more, not less.
            if (i < snapshot.block_versions.size() && !ChangedSince(snapshot.block_versions[i], since)) continue;
            json block = BlockJson(snapshot.blocks[i]);
            // The index lets the page put the changed block back in its place.
            block["index"] = i;
            changed.push_back(std::move(block));
        }
        if (!changed.empty()) state["changed_blocks"] = std::move(changed);
    }
    // A changed list (ids, names, ranges) resends every variable whole; when only values moved, a
    // bare values array in the same order is enough.
    if (ChangedSince(snapshot.variable_list_version, since)) {
        json variables = json::array();
        for (const HostVariable& variable : snapshot.variables)
            variables.push_back({{"id", variable.id},
                                 {"name", variable.name},
                                 {"value", variable.value},
                                 {"min", variable.low},
                                 {"max", variable.high}});
        state["variables"] = std::move(variables);
    } else if (ChangedSince(snapshot.variable_values_version, since)) {
        json values = json::array();
        for (const HostVariable& variable : snapshot.variables) values.push_back(variable.value);
        state["values"] = std::move(values);
    }
    json events = json::array();
    if (snapshot.events) {
        const std::vector<LoggedEvent>& all = *snapshot.events;
        size_t first = all.size();
        while (first > 0 && all[first - 1].number > events_after && all.size() - first < max_events) --first;
        for (size_t i = first; i < all.size(); ++i) {
            char hex[16];
            snprintf(hex, sizeof hex, "0x%X", all[i].id);
            events.push_back({{"number", all[i].number},
                              {"id", all[i].id},
                              {"hex", hex},
                              {"value", all[i].value},
                              {"name", all[i].name}});
        }
    }
    if (full || !events.empty()) state["events"] = std::move(events);
    json sounds = json::array();
    if (snapshot.sounds) {
        for (const PlayedSound& sound : *snapshot.sounds) {
            // Unlike events, sounds have no count limit: every sound numbered above sounds_after
            // is sent.
            if (sound.number <= sounds_after) continue;
            sounds.push_back({{"number", sound.number},
                              {"gauge", sound.gauge},
                              {"id", sound.id},
                              {"url", SoundPath(sound.gauge, sound.id)}});
        }
    }
    if (full || !sounds.empty()) state["sounds"] = std::move(sounds);
    // Controls and simulator are each sent whole whenever their own version moved.
    if (ChangedSince(snapshot.controls_version, since))
        state["controls"] = {{"lighting", snapshot.controls.lighting},
                             {"electrical_failure", snapshot.controls.electrical_failure},
                             {"selection_14", snapshot.controls.selection_14}};
    if (ChangedSince(snapshot.simulator_version, since))
        state["simulator"] = {{"name", snapshot.simulator.name},
                              {"connected", snapshot.simulator.connected},
                              {"message", snapshot.simulator.message}};
    // A patch with null bytes, as when there is nothing to draw, adds no frame key; the key for
    // the bytes is runs or png according to their encoding.
    if (patch != nullptr && patch->bytes) {
        state["frame"] = {{"scale", patch->scale},
                          {"x", patch->box.x},
                          {"y", patch->box.y},
                          {"width", patch->box.w},
                          {"height", patch->box.h},
                          {"whole", patch->whole},
                          {patch->runs ? "runs" : "png", Base64(*patch->bytes)}};
    }
    return JsonText(state);
}

}  // namespace panel::web
