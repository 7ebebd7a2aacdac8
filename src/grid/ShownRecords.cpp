/*
 * Finds a record's place among the shown ones: positionOf takes the place from placeOf, then
 * checks that the record really stands there.
 */
#include "grid/ShownRecords.h"

#include <algorithm>
#include <type_traits>

std::optional<ShownPosition> ShownRecords::positionOf(RecordNo record) const
{
    const ShownPosition at = placeOf(record);
    if (record.value() < 0 || at.value() >= count() || recordAt(at) != record)
        return std::nullopt;
    return at;
}

ShownPosition ShownRecords::placeOf(RecordNo record) const
{
    if (!listed)
        return ShownPosition(record.value());
    // With 2, 5 and 9 listed, 5 gives 1, the left-out 6 gives 2, and 12 gives 3, which equals
    // count().
    return ShownPosition(std::lower_bound(listed->begin(), listed->end(), record.value()) - listed->begin());
}

// Passing one kind of position where another is expected must not compile.
static_assert(
    !std::is_convertible_v<
        int,
        GridRow> && !std::is_constructible_v<ShownPosition, GridRow> && !std::is_constructible_v<RecordNo, ShownPosition> && !std::is_constructible_v<GridRow, RecordNo>,
    "the three kinds of position do not mix");
