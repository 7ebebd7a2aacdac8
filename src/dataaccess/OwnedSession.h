#pragma once

#include "Session.h"

#include <chrono>
#include <exception>
#include <vector>

// A connection's session as its owner (Connection, on the window's thread)
// drives it: the opening and then one statement at a time are started,
// and the owner takes in what the backend did whenever one of the
// descriptors is readable, without ever waiting inside. A driver host's
// session reads its channel there; the embedded engine's runs on a worker
// thread of the connection's and says on a descriptor that it is done.
//
// The blocking calls of Session (execute(), the catalog's) are these,
// waited for in place.
class OwnedSession : public Session
{
public:
    // Starts connecting with `params` (the password copy is the caller's).
    virtual void startOpen(const ConnectionParams &params) = 0;
    // Starts the statement set up by beginStatement() and bindParameters().
    virtual void startExecute(const QString &sql) = 0;
    // Readable when advance() has something to take in.
    virtual std::vector<int> descriptors() const = 0;
    // How long, in ms, advance() may wait to be called even when nothing is
    // readable (a deadline of its own), or -1.
    virtual int dueWithinMs() const { return -1; }
    // Takes in what has come, never waiting; true once the call started
    // last has ended (then finishOpen() or finishExecute()).
    virtual bool advance() = 0;
    // Raise the call's failure, or give its outcome.
    virtual void finishOpen() = 0;
    virtual std::unique_ptr<ResultSet> finishExecute() = 0;

    // Waits at most `ms` (-1: as long as it takes) for something to take
    // in, then takes it in; true once the call has ended.
    bool await(int ms);
    // For `span` from now, await() looks for the call's end without
    // sleeping: waking a sleeping thread costs as much as a short statement
    // takes, and a script is mostly short statements.
    void lookBeforeSleeping(std::chrono::microseconds span) { lookUntil = std::chrono::steady_clock::now() + span; }

    std::unique_ptr<ResultSet> execute(const QString &sql) override
    {
        startExecute(sql);
        while (!await(-1)) {}
        return finishExecute();
    }
    void open(const ConnectionParams &params)
    {
        startOpen(params);
        while (!await(-1)) {}
        finishOpen();
    }

private:
    std::chrono::steady_clock::time_point lookUntil;
};
