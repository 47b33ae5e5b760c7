// The host variables in one flat table of 64-bit floats. Each id that is read
// or written gets a place (an index into the table) the first time and keeps
// it, so that a reader that found its places once (a gauge's evaluation list)
// reads a variable with one array access, and whoever changes variables (the
// host's autopilot model, scripts, a simulator link) writes them by id.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

namespace panel {

class VariableTable {
public:
    // A place that always reads 0 and belongs to no id: where a reader puts
    // a SourceVariable that names none (id 0).
    static constexpr uint32_t kNowhere = 0;

    VariableTable();

    // The value of id; 0 when it was never set.
    double Get(uint32_t id) const;
    void Set(uint32_t id, double value);

    // The place of id, made on first use (reading 0 until id is set).
    uint32_t PlaceOf(uint32_t id);
    // The value at a place PlaceOf gave, or kNowhere.
    double At(uint32_t place) const { return values_[place]; }
    // Sets the variable at a place PlaceOf gave (never kNowhere): a writer
    // that found its places once writes with no search.
    void SetAt(uint32_t place, double value) {
        values_[place] = value;
        set_[place] = true;
    }

    // Every variable that has been set, with its value, by id.
    std::vector<std::pair<uint32_t, double>> SetVariables() const;

private:
    // The place of id, or kNowhere when it has none.
    uint32_t Find(uint32_t id) const;

    std::vector<double> values_;                         // by place
    std::vector<bool> set_;                              // by place: given a value
    std::vector<std::pair<uint32_t, uint32_t>> places_;  // (id, place), by id
};

}  // namespace panel
