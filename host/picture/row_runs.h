// The runs of set pixels of a picture, row by row: what is drawn of a
// Transparent bitmap and of a readout character, so that drawing skips what
// is not drawn without testing each pixel again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <utility>
#include <vector>

namespace panel {

struct RowRuns {
    using Run = std::pair<int32_t, int32_t>;  // columns [first, last + 1)

    std::vector<Run> runs;         // every row's runs, left to right, row after row
    std::vector<uint32_t> starts;  // row r's runs are runs[starts[r]] up to runs[starts[r + 1]]
    int32_t top = 0;               // the rows with runs lie in [top, bottom)
    int32_t bottom = 0;

    // Finds the runs of a width x height picture whose pixel (x, y) is set
    // when set(x, y) is true.
    template <typename IsSet>
    void Find(int32_t width, int32_t height, IsSet&& set) {
        runs.clear();
        top = bottom = 0;
        starts.assign(size_t(height > 0 ? height : 0) + 1, 0);
        for (int32_t y = 0; y < height; ++y) {
            starts[size_t(y)] = static_cast<uint32_t>(runs.size());
            for (int32_t x = 0; x < width;) {
                while (x < width && !set(x, y)) ++x;
                const int32_t first = x;
                while (x < width && set(x, y)) ++x;
                if (x > first) runs.emplace_back(first, x);
            }
            if (starts[size_t(y)] == runs.size()) continue;
            if (top == bottom) top = y;
            bottom = y + 1;
        }
        starts.back() = static_cast<uint32_t>(runs.size());
    }

    size_t rows() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::span<const Run> Row(int32_t y) const {
        return {runs.data() + starts[size_t(y)], runs.data() + starts[size_t(y) + 1]};
    }
};

}  // namespace panel
