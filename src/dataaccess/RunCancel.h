#pragma once

#include <atomic>
#include <chrono>

// The cancel of one run (a statement, or the opening of a connection): the
// run owns it, the window's wait requests it, and every layer below asks it.
// The rules, in one place:
// - Before the driver has the statement, a requested cancel keeps it from
//   being sent at all (the statement fails as cancelled).
// - While the driver executes it, the driver's own interrupt (SQLCancel,
//   sqlite3_interrupt) is sent. An ODBC driver may block in SQLCancel for
//   as long as the network is frozen, so the window only sends its driver
//   host a message, and the host calls the driver on a thread of its own.
//   It is sent again every kRepeat while no earlier one is still under
//   way, since one that falls between two driver calls is lost.
// - While rows are fetched, the fetch stops at its next row.
// - Between the results of a batch, no further result is read.
// - A driver or server that ignores the cancel: once it has stood for
//   kUnanswered, the user may abandon the run. The connection is then
//   dropped without waiting: an ODBC driver's host is ended with it (the
//   embedded engine's thread finishes on its own, and what it brings is
//   discarded).
// - The opening of a connection has no interrupt: its cancel abandons it at
//   once, and ends the driver's host.
// The run's owner (the connection, on the window's thread) makes the
// requests and keeps the interrupt's times; requested() and abandoned() may
// be read from any thread, as the fetch and the driver's own thread do.
class RunCancel
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kRepeat = std::chrono::milliseconds(500);
    static constexpr Clock::duration kUnanswered = std::chrono::seconds(5);

    enum class Kind { Statement, Opening };
    explicit RunCancel(Kind kind = Kind::Statement) : runKind(kind) {}
    Kind kind() const { return runKind; }

    // The user's request (Esc, a close request). The first one starts the
    // clock; one made once the cancel has gone unanswered, or any one for an
    // opening, abandons the run instead.
    void request();
    bool requested() const { return wanted.load(std::memory_order_relaxed); }
    // When the first request came.
    Clock::time_point since() const;
    // Requested for kUnanswered or longer (and not yet abandoned).
    bool unanswered() const;
    bool abandoned() const { return gaveUp.load(); }

    // The driver's interrupt: due when requested, no earlier one is still in
    // the driver, and the last one went out kRepeat ago or more. The sender
    // calls sending() before and sent() after the driver call.
    bool interruptDue() const;
    void sending();
    void sent();

private:
    const Kind runKind;
    std::atomic<bool> wanted{false};
    std::atomic<bool> gaveUp{false};
    Clock::time_point first;
    Clock::time_point lastSent;
    bool inDriver = false;
};
