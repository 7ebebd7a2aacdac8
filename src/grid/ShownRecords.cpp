#include "grid/ShownRecords.h"

#include <algorithm>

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
    return ShownPosition(std::lower_bound(listed->begin(), listed->end(), record.value()) - listed->begin());
}
