#pragma once

#include "grid/GridPositions.h"

#include <algorithm>
#include <cstdint>
#include <optional>

// The window of consecutive shown positions that the grid's model presents
// as its rows: all of them while they fit, otherwise at most maxRows() of
// them from first() on. Plain arithmetic on 64-bit positions, so that a
// result of billions of records is shown the same way as one of hundreds.
class RecordWindow
{
public:
    explicit RecordWindow(int maxRows) : most(maxRows) {}

    int maxRows() const { return most; }
    void setMaxRows(int rows) { most = rows; }
    std::int64_t first() const { return start; }
    void setFirst(std::int64_t position) { start = position; }

    // For `total` positions shown.
    bool windowed(std::int64_t total) const { return total > most; }
    int rows(std::int64_t total) const { return int(std::clamp<std::int64_t>(total - start, 0, most)); }

    ShownPosition positionOf(GridRow row) const { return ShownPosition(start + row.value()); }
    // The row of `position`; none outside the window.
    std::optional<GridRow> rowAt(ShownPosition position, std::int64_t total) const
    {
        const std::int64_t row = position.value() - start;
        if (row < 0 || row >= rows(total))
            return std::nullopt;
        return GridRow(int(row));
    }
    // True when `at` is within an eighth of the window of an edge that
    // could move (more positions lie beyond it).
    bool nearMovableEdge(ShownPosition at, std::int64_t total) const
    {
        if (!windowed(total))
            return false;
        const std::int64_t margin = most / 8;
        const std::int64_t end = start + rows(total);
        return (start > 0 && at.value() - start < margin) || (end < total && end - at.value() <= margin);
    }
    // Where the window starts with `at` in its middle, as far as `total` allows.
    std::int64_t centredStart(ShownPosition at, std::int64_t total) const
    {
        return std::clamp<std::int64_t>(at.value() - most / 2, 0, std::max<std::int64_t>(total - most, 0));
    }

private:
    int most;
    std::int64_t start = 0;
};
