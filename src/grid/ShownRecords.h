#pragma once

#include "grid/GridPositions.h"

#include <cstdint>
#include <optional>
#include <vector>

// Ascending record numbers of a result: the records a filter keeps. 64-bit,
// as a result can hold more than two billion records.
using RecordList = std::vector<std::int64_t>;

// The records the grid shows: every record of a result, or those that a
// filter keeps. Converts between a record of the result and its position
// among the records shown. A view: a list it is given must outlive it.
class ShownRecords
{
public:
    // Every one of `count` records.
    explicit ShownRecords(std::int64_t count) : all(count) {}
    // Only the listed records, ascending record numbers.
    explicit ShownRecords(const RecordList &records) : listed(&records) {}

    std::int64_t count() const { return listed ? std::int64_t(listed->size()) : all; }
    bool filtered() const { return listed != nullptr; }
    // The record at `position`, which must be below count().
    RecordNo recordAt(ShownPosition position) const
    {
        return RecordNo(listed ? (*listed)[std::size_t(position.value())] : position.value());
    }
    // Where `record` stands among the records shown; none for a record
    // left out or beyond the last one.
    std::optional<ShownPosition> positionOf(RecordNo record) const;
    // Where `record` stands, or for one left out where it would stand.
    ShownPosition placeOf(RecordNo record) const;

private:
    const RecordList *listed = nullptr;
    std::int64_t all = 0;
};
