// The flat variable table: values by id, places that keep pointing at their
// variable however many are added after them, and the list of what was set.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/simulators/variable_table.h"

namespace panel {
namespace {

TEST(VariableTableTest, VariableReadsZeroUntilSetAndThenItsLastValue) {
    VariableTable table;
    EXPECT_EQ(table.Get(107), 0.0);
    const uint32_t place = table.PlaceOf(107);
    EXPECT_EQ(table.At(place), 0.0);
    table.Set(107, 270.5);
    table.Set(107, -12.25);
    EXPECT_EQ(table.Get(107), -12.25);
    EXPECT_EQ(table.At(place), -12.25);
    EXPECT_EQ(table.Get(108), 0.0) << "its neighbour is untouched";
    table.SetAt(place, 33);
    EXPECT_EQ(table.Get(107), 33.0) << "written by place, read by id";
}

TEST(VariableTableTest, PlacesKeepTheirVariableWhileOthersAreAdded) {
    VariableTable table;
    // Ids added out of order and far apart, each place asked for before any
    // value is set, so that later insertions move the index around them.
    const uint32_t ids[] = {500, 3, 0xFFFFFFFF, 120, 1, 99999, 45, 2};
    std::vector<uint32_t> places;
    for (uint32_t id : ids) places.push_back(table.PlaceOf(id));
    for (uint32_t id = 1000; id < 1300; ++id) table.Set(id, id);
    for (size_t i = 0; i < std::size(ids); ++i) {
        table.Set(ids[i], double(i) + 0.5);
        EXPECT_EQ(table.PlaceOf(ids[i]), places[i]) << ids[i];
    }
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(table.At(places[i]), double(i) + 0.5) << ids[i];
    EXPECT_EQ(table.Get(1234), 1234.0);
}

TEST(VariableTableTest, NowhereReadsZeroWhateverIdZeroHolds) {
    VariableTable table;
    table.Set(0, 7);
    EXPECT_EQ(table.Get(0), 7.0) << "id 0 is a variable like any other for Get and Set";
    EXPECT_NE(table.PlaceOf(0), VariableTable::kNowhere);
    EXPECT_EQ(table.At(VariableTable::kNowhere), 0.0);
}

TEST(VariableTableTest, SetVariablesListsWhatWasSetByIdAndNotWhatWasOnlyRead) {
    VariableTable table;
    table.Set(300, 1);
    table.PlaceOf(200);  // read by a gauge, never set
    table.Set(100, 0);   // set to 0: still set
    table.Get(50);
    table.Set(300, 2);
    table.SetAt(table.PlaceOf(400), 4);  // set by place
    EXPECT_EQ(table.SetVariables(), (std::vector<std::pair<uint32_t, double>>{{100, 0.0}, {300, 2.0}, {400, 4.0}}));
}

}  // namespace
}  // namespace panel
