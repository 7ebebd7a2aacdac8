#pragma once

#include <cstdint>

class DBGrid;

// Notes which result a grid shows as a modal dialog opens on it. The script
// timer ticks on while the dialog is open, and a statement run then replaces
// the result; what the dialog chose belongs to the old one and is dropped.
// The result is told by its serial number, which no later result takes over,
// as its address could.
class ShownResultGuard
{
public:
    explicit ShownResultGuard(const DBGrid &grid);
    // True when the grid shows a result, and the same one as at the start.
    bool stillShown() const;

private:
    const DBGrid &grid;
    std::uint64_t serial; // 0: no result shown
};
