#pragma once

#include "BindParameter.h"
#include "dataaccess/store/ArrivingRows.h"
#include "Catalog.h"
#include "dataaccess/store/ResultSet.h"
#include "RunCancel.h"
#include "StatementNotes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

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

    // What the last execute() left beside its result or its error: the
    // server's messages and the rows changed. Taken once, on the thread that
    // ran execute().
    StatementNotes takeNotes() { return std::exchange(notes, StatementNotes()); }
    // Whether the server's own output of a statement (Oracle's DBMS_OUTPUT)
    // is read after it: SET SERVEROUTPUT ON and OFF. On at the start; a
    // backend without such output ignores it. Called between statements.
    virtual void setServerOutput(bool on) { (void)on; }

    // False once the driver has reported that the link to the server is gone.
    virtual bool isAlive() const = 0;
    // A run abandoned by the user (see RunCancel) is ended at once where the
    // backend can: a driver host is ended with its driver. The embedded
    // engine can only be left to finish on its own.
    virtual void abandon() {}
    // A descriptor that becomes readable when the backend has gone without
    // being asked (a driver host that died), for the connection to watch
    // between runs; -1 when there is none to watch.
    virtual int lossDescriptor() const { return -1; }
    // Once that descriptor is readable: what happened, in words. The
    // session is dead from then on.
    virtual QString lossReason() { return {}; }

    // The catalog, for the editor's completion; read by one thread at a time
    // while runs may go on. Every table and view the user can name.
    virtual std::vector<CatalogTable> listTables() = 0;
    // The columns of one table or view, in their order; empty for a name
    // that is gone.
    virtual QStringList listColumns(const CatalogTable &table) = 0;
    virtual CatalogNaming naming() = 0;
    // True when the catalog must be read on a session of its own: the
    // driver would make a run wait for a catalog call in progress. False
    // when the catalog calls give the session to a run between their steps.
    virtual bool catalogNeedsOwnSession() const { return false; }

    // Clears the row count and takes the run's cancel; call before
    // execute(), on the thread that may cancel it. Without one, the session
    // makes its own, which cancel() requests. With `arriving`, a backend
    // that fills the result in this process lets the caller read its rows
    // as they come.
    void beginStatement(std::shared_ptr<RunCancel> cancel = std::make_shared<RunCancel>(),
                        std::shared_ptr<ArrivingRows> arriving = nullptr)
    {
        progress.arriving = arriving.get();
        runArriving = std::move(arriving);
        progress.rows.store(0, std::memory_order_relaxed);
        progress.diskBytes.store(0, std::memory_order_relaxed);
        progress.cancel = cancel.get();
        currentRun.store(cancel.get());
        runCancel = std::move(cancel);
        parameters.clear();
    }
    // After the statement has ended: what it showed while it arrived goes
    // with its last holder.
    void endArrivals()
    {
        progress.arriving = nullptr;
        runArriving.reset();
    }
    // The values of the next statement's markers, in the order the markers
    // stand in its text; call after beginStatement(). None by default.
    void bindParameters(BindParameters values) { parameters = std::move(values); }
    // Requests the cancel and sends the interrupt at once, on this thread.
    void cancel()
    {
        runCancel->request();
        interrupt(*runCancel);
    }
    // The backend's own way to stop the call in progress on another thread,
    // for the run whose cancel is `forRun`: an interrupt that comes late,
    // when that run has ended, leaves the next one alone. The window's
    // backends return at once (a driver host gets a message and cancels on
    // a thread of its own); inside a host, SQLCancel may block while the
    // network is frozen.
    void sendInterrupt(const RunCancel &forRun) { interrupt(forRun); }
    // In a driver host: each statement's result goes to `sink` chunk by
    // chunk as it is fetched.
    void sendChunksTo(ChunkSink *sink) { progress.sink = sink; }
    // Rows that the running statement has stored so far.
    virtual std::int64_t fetchedRows() const { return progress.rows.load(std::memory_order_relaxed); }
    // Bytes of the running statement's result that went to disk so far.
    virtual std::uint64_t spilledBytes() const { return progress.diskBytes.load(std::memory_order_relaxed); }

protected:
    virtual void interrupt(const RunCancel &forRun) = 0;
    // The backends compare under their own lock, so that the run cannot
    // change between the comparison and the driver's call.
    bool isCurrentRun(const RunCancel &run) const { return currentRun.load() == &run; }
    // A statement not yet sent is not sent at all once this is set.
    bool cancelPending() const { return runCancel->requested(); }
    // What beginStatement() was given, for a session that runs the
    // statement on another.
    const std::shared_ptr<RunCancel> &statementCancel() const { return runCancel; }
    const std::shared_ptr<ArrivingRows> &statementArrival() const { return runArriving; }

    FetchProgress progress;
    StatementNotes notes;      // of the statement running or last run
    BindParameters parameters; // of the statement execute() runs next

private:
    std::shared_ptr<RunCancel> runCancel = std::make_shared<RunCancel>();
    std::shared_ptr<ArrivingRows> runArriving;
    // The same, for the interrupt's thread: runCancel itself is replaced on
    // the window's thread.
    std::atomic<const RunCancel *> currentRun{runCancel.get()};
};

// Opens the backend that the Data Source selects in this process: the
// embedded SQLite database for an empty source or a SQLite file name, ODBC
// otherwise. (Connection opens ODBC sources in a driver host instead; this
// and openOdbcSession() are the driver code's, odbc/, which the window does
// not link.)
std::unique_ptr<Session> openSession(const ConnectionParams &params);

std::unique_ptr<Session> openSqliteSession(const ConnectionParams &params);
// The driver in this process: what a driver host runs (and tests of the
// driver layer). The window opens ODBC sources through OdbcHostSession.
std::unique_ptr<Session> openOdbcSession(const ConnectionParams &params);

// True when the Data Source names a SQLite database rather than an ODBC DSN.
bool isSqliteDataSource(const QString &dataSource);
