#pragma once

#include "ResultSet.h"
#include "RunCancel.h"

#include <QString>
#include <memory>

// What a connection string carries, read by parseConnectionString().
struct ConnectionParams {
    QString provider;
    QString persistSecurityInfo;
    QString userId;
    QString password;
    QString dataSource;
};

// One open database connection of a backend (embedded SQLite or ODBC).
// All calls are synchronous; failures raise EDriverError. One thread at a
// time uses a session; only cancel() and fetchedRows() may be called from
// another thread while execute() runs.
class Session
{
public:
    virtual ~Session() = default;

    // Sends the text unchanged. Returns the whole result fetched to the
    // client, or nullptr when the statement produced no result set.
    virtual std::unique_ptr<ResultSet> execute(const QString &sql) = 0;

    // False once the driver has reported that the link to the server is gone.
    virtual bool isAlive() const = 0;

    // Clears the row count and takes the run's cancel; call before
    // execute(), on the thread that may cancel it. Without one, the session
    // makes its own, which cancel() requests.
    void beginStatement(std::shared_ptr<RunCancel> cancel = std::make_shared<RunCancel>())
    {
        progress.rows.store(0, std::memory_order_relaxed);
        progress.diskBytes.store(0, std::memory_order_relaxed);
        progress.cancel = cancel.get();
        currentRun.store(cancel.get());
        runCancel = std::move(cancel);
    }
    // Requests the cancel and sends the interrupt at once, on this thread.
    void cancel()
    {
        runCancel->request();
        interrupt(*runCancel);
    }
    // The backend's own way to stop the call in progress on another thread,
    // for the run whose cancel is `forRun`: an interrupt that comes late,
    // when that run has ended, leaves the next one alone. It may block while
    // the network is frozen, so the window never calls it on its own thread.
    void sendInterrupt(const RunCancel &forRun) { interrupt(forRun); }
    // Rows that the running statement has stored so far.
    std::int64_t fetchedRows() const { return progress.rows.load(std::memory_order_relaxed); }
    // Bytes of the running statement's result that went to disk so far.
    std::uint64_t spilledBytes() const { return progress.diskBytes.load(std::memory_order_relaxed); }

protected:
    virtual void interrupt(const RunCancel &forRun) = 0;
    // The backends compare under their own lock, so that the run cannot
    // change between the comparison and the driver's call.
    bool isCurrentRun(const RunCancel &run) const { return currentRun.load() == &run; }
    // A statement not yet sent is not sent at all once this is set.
    bool cancelPending() const { return runCancel->requested(); }

    FetchProgress progress;

private:
    std::shared_ptr<RunCancel> runCancel = std::make_shared<RunCancel>();
    // The same, for the interrupt's thread: runCancel itself is replaced on
    // the window's thread.
    std::atomic<const RunCancel *> currentRun{runCancel.get()};
};

// Opens the backend that the Data Source selects: the embedded SQLite
// database for an empty source or a SQLite file name, ODBC otherwise.
std::unique_ptr<Session> openSession(const ConnectionParams &params);

std::unique_ptr<Session> openSqliteSession(const ConnectionParams &params);
std::unique_ptr<Session> openOdbcSession(const ConnectionParams &params);

// True when the Data Source names a SQLite database rather than an ODBC DSN.
bool isSqliteDataSource(const QString &dataSource);
