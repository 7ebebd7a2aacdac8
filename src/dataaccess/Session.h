#pragma once

#include "ResultSet.h"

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

    // Clears the row count and any cancel request; call before execute(),
    // on the thread that may cancel it.
    void beginStatement()
    {
        progress.rows.store(0, std::memory_order_relaxed);
        progress.stop.store(false, std::memory_order_relaxed);
        cancelRequested.store(false);
    }
    // Asks the statement that execute() runs on another thread to stop; it
    // then fails with the driver's message. Harmless when nothing runs. May
    // be repeated: a request that falls between two driver calls can be lost.
    void cancel()
    {
        cancelRequested.store(true);
        interrupt();
    }
    // Rows that the running statement has stored so far.
    std::int64_t fetchedRows() const { return progress.rows.load(std::memory_order_relaxed); }

protected:
    // The backend's own way to stop the call in progress on another thread.
    virtual void interrupt() = 0;
    // Set by cancel(): a statement not yet sent is not sent at all.
    bool cancelPending() const { return cancelRequested.load(); }

    FetchProgress progress;

private:
    std::atomic<bool> cancelRequested{false};
};

// Opens the backend that the Data Source selects: the embedded SQLite
// database for an empty source or a SQLite file name, ODBC otherwise.
std::unique_ptr<Session> openSession(const ConnectionParams &params);

std::unique_ptr<Session> openSqliteSession(const ConnectionParams &params);
std::unique_ptr<Session> openOdbcSession(const ConnectionParams &params);

// True when the Data Source names a SQLite database rather than an ODBC DSN.
bool isSqliteDataSource(const QString &dataSource);
