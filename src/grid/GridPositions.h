#pragma once

#include <cstdint>

// The grid counts its records in three ways, all from 0:
//   GridRow        a row of the grid's model, inside the window that a very
//                  large result is shown through (see ResultModel);
//   ShownPosition  a position among the records shown: all of them, or
//                  those the filter keeps;
//   RecordNo       a record of the whole result, as DataSet::recNo counts.
// On a small unfiltered result all three agree, which is how a mix-up goes
// unnoticed; as distinct types one cannot be passed for another. The
// conversions live with the model (ResultModel and ShownRecords).
template <typename Tag, typename Int>
class GridCount
{
public:
    constexpr explicit GridCount(Int value) : v(value) {}
    constexpr Int value() const { return v; }
    friend constexpr bool operator==(GridCount a, GridCount b) { return a.v == b.v; }
    friend constexpr bool operator!=(GridCount a, GridCount b) { return a.v != b.v; }
    friend constexpr bool operator<(GridCount a, GridCount b) { return a.v < b.v; }

private:
    Int v;
};

using GridRow = GridCount<struct GridRowTag, int>;
using ShownPosition = GridCount<struct ShownPositionTag, std::int64_t>;
using RecordNo = GridCount<struct RecordNoTag, std::int64_t>;
