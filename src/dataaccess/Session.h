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
        progress.cancel = cancel.get();
        runCancel = std::move(cancel);
    }
    // Requests the cancel and sends the interrupt at once, on this thread.
    void cancel()
    {
        runCancel->request();
        sendInterrupt();
    }
    // The backend's own way to stop the call in progress on another thread;
    // harmless when nothing runs. It may block while the network is frozen,
    // so the window never calls it on its own thread.
    void sendInterrupt() { interrupt(); }
    // Rows that the running statement has stored so far.
    std::int64_t fetchedRows() const { return progress.rows.load(std::memory_order_relaxed); }

protected:
    virtual void interrupt() = 0;
    // A statement not yet sent is not sent at all once this is set.
    bool cancelPending() const { return runCancel->requested(); }

    FetchProgress progress;

private:
    std::shared_ptr<RunCancel> runCancel = std::make_shared<RunCancel>();
};

// Opens the backend that the Data Source selects: the embedded SQLite
// database for an empty source or a SQLite file name, ODBC otherwise.
std::unique_ptr<Session> openSession(const ConnectionParams &params);

std::unique_ptr<Session> openSqliteSession(const ConnectionParams &params);
std::unique_ptr<Session> openOdbcSession(const ConnectionParams &params);

// True when the Data Source names a SQLite database rather than an ODBC DSN.
bool isSqliteDataSource(const QString &dataSource);
