// The flat table of host variables.
#include "host/simulators/variable_table.h"

#include <algorithm>

namespace panel {

namespace {

// Orders the (id, place) pairs by id for lower_bound, so places_ must stay sorted by id.
bool IdBefore(const std::pair<uint32_t, uint32_t>& entry, uint32_t id) { return entry.first < id; }

}  // namespace

// Place 0 is kNowhere, made here with value 0 and never set and never listed in places_, so a
// missed Find still indexes a real slot.
VariableTable::VariableTable() : values_{0.0}, set_{false} {}

uint32_t VariableTable::Find(uint32_t id) const {
    // A binary search on the sorted pairs; a miss gives kNowhere, so Get of an unknown id reads
    // 0.0.
    const auto at = std::lower_bound(places_.begin(), places_.end(), id, IdBefore);
    return at != places_.end() && at->first == id ? at->second : kNowhere;
}

double VariableTable::Get(uint32_t id) const { return values_[Find(id)]; }

void VariableTable::Set(uint32_t id, double value) { SetAt(PlaceOf(id), value); }

uint32_t VariableTable::PlaceOf(uint32_t id) {
    // A new id is inserted at its lower_bound position, which keeps places_ sorted. Its place is
    // the next free index: the first new id gets 1, the next 2. Existing places never move.
    const auto at = std::lower_bound(places_.begin(), places_.end(), id, IdBefore);
    if (at != places_.end() && at->first == id) return at->second;
    const auto place = static_cast<uint32_t>(values_.size());
    values_.push_back(0.0);
    set_.push_back(false);
    places_.insert(at, {id, place});
    return place;
}

std::vector<std::pair<uint32_t, double>> VariableTable::SetVariables() const {
    std::vector<std::pair<uint32_t, double>> variables;
    // Walks places_, so the result is in id order. Ids that only got a place through PlaceOf are
    // left out.
    for (const auto& [id, place] : places_)
        if (set_[place]) variables.emplace_back(id, values_[place]);
    return variables;
}

}  // namespace panel
