#pragma once

#include "RunCancel.h"
#include "OwnedSession.h"

class CatalogCache;
class QSocketNotifier;

// A result handle: the result set of one statement, or null for none.
using RecordsetHandle = std::shared_ptr<ResultSet>;

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

// The database connection (ADOConnection1). Opening and closing are
// synchronous. Callbacks are plain calls, so exceptions thrown by them pass
// through to whoever opened, closed or executed; they never cross Qt frames.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Set while closed (raises EDatabaseError while open). Read back after
    // an opening, or an attempt at one, it holds no password unless Persist
    // Security Info is True; the connection keeps the password to itself
    // for reopening.
    void setConnectionString(const QString &text);
    QString connectionString() const;

    bool connected() const;
    // Opening raises EDriverError with the driver's text on failure and the
    // connection stays closed. Setting the current state does nothing.
    void setConnected(bool value);
    void open() { setConnected(true); }
    void close() { setConnected(false); }

    std::function<void()> afterConnect;
    std::function<void()> afterDisconnect;
    std::function<void(const QString &commandText)> willExecute;

    // Runs text on the open session: willExecute first, then the statement.
    // A text holding a NUL character is refused (Exception) before either.
    // When the driver reports the link gone, the connection closes itself
    // (afterDisconnect runs) before the error is passed on.
    // `params` are the values of the text's markers (see BindParameter).
    std::unique_ptr<ResultSet> execute(const QString &text, const BindParameters &params = {});

    // What the server said with the last statement run (or abandoned: none),
    // and the rows it changed; kept until the next one.
    const StatementNotes &lastNotes() const { return notes; }
    // A run that fails before it reaches the server has none.
    void forgetNotes() { notes = StatementNotes(); }
    // SET SERVEROUTPUT: whether the server's own output (Oracle's
    // DBMS_OUTPUT) is read after each statement, on this session and the
    // ones opened later. On at the start. Between statements only.
    void setServerOutput(bool on);

    // Waits for the driver's part of a run (the opening of the connection,
    // or a statement's execution and fetch), calling awaitRun() until it
    // returns true, and may do more meanwhile (the main window keeps
    // painting). Unset, the connection waits by itself. The run goes on
    // without a thread of its own: a driver host's messages are read here,
    // on this thread, as they come; the embedded engine runs on the
    // connection's worker thread.
    std::function<void(RunCancel::Kind kind)> waitForRun;
    // While waitForRun waits: takes in what the run did, waiting at most
    // `timeoutMs` (-1: until it ends) for something to come; true once the
    // run has ended or was abandoned.
    bool awaitRun(int timeoutMs);
    // While waitForRun waits: asks the run to stop (a statement then fails
    // with the driver's message; see RunCancel for what a second request
    // does), and sends the driver's interrupt again when one is due. Neither
    // blocks: an ODBC driver's interrupt is a message to its host.
    void cancel();
    void keepCancelling();
    // The cancel of the running statement has had no effect for a while.
    bool cancelUnanswered() const;
    // The running run was abandoned: waitForRun returns at once.
    bool runAbandoned() const { return running && lastCancel->abandoned(); }
    // The last run lost the connection: the link to the server went, or
    // the driver's host died, and the connection closed itself.
    bool lastRunLostConnection() const { return lostInLastRun; }
    // The last run ended by a cancel request, answered or abandoned.
    bool lastRunCancelled() const { return lastCancel && (lastCancel->requested() || lastCancel->abandoned()); }
    std::int64_t fetchedRows() const;
    // While waitForRun waits: hands the rows of the running statement's
    // result that have come since the last call to showRows. The first
    // call comes with the result's first block (or, from a slow source,
    // whatever came by then); execute() then returns that same result,
    // complete. Unset, a result is seen only at the end.
    std::function<void(RecordsetHandle result)> showRows;
    void showArrivingRows();
    // True once some of the running statement's rows have been shown.
    bool rowsShown() const { return arrivalShown != nullptr; }
    // Bytes of the running statement's result that went to disk so far.
    std::uint64_t spilledBytes() const;
    bool executing() const { return running; }

    // The cache that follows this connection's catalog: loaded after each
    // opening, reloaded after a statement that may change the schema,
    // dropped at closing. None by default.
    void setCatalog(CatalogCache *cache) { catalogCache = cache; }
    CatalogCache *catalog() const { return catalogCache; }

signals:
    // While a run waits (awaitRun): the rows its result holds so far and the
    // bytes of them that went to disk, each time they have grown.
    void progressed(qint64 rows, quint64 diskBytes);
    // The backend went between two runs (a driver host died): the connection
    // has closed itself (afterDisconnect ran) and this says what happened.
    // Emitted from the event loop; a receiver must not throw.
    void lost(const QString &message);

private:
    void runOnDriver(const std::shared_ptr<RunCancel> &cancel, OwnedSession &on);
    void sendInterrupt();

    QString connString;
    bool hidePassword = false; // set by an attempt to open
    // Shared with the catalog, which reads the embedded engine's session
    // between runs.
    std::shared_ptr<OwnedSession> session;
    OwnedSession *driven = nullptr; // the session whose call is awaited
    std::int64_t rowsTold = 0;      // as progressed() last said them
    std::uint64_t diskTold = 0;
    std::shared_ptr<RunCancel> lastCancel; // of the run in progress or the last one
    bool running = false;
    std::shared_ptr<ArrivingRows> arrival; // of the run in progress
    const ResultSet *arrivalShown = nullptr;
    std::int64_t rowsHandedOn = 0;
    std::chrono::steady_clock::time_point lastShown;
    bool lostInLastRun = false;
    StatementNotes notes;
    bool serverOutput = true;
    CatalogCache *catalogCache = nullptr;
    // Watches the open session for its loss between runs.
    void watchForLoss();
    void sessionLost();
    QSocketNotifier *lossWatch = nullptr;
    void startCatalog();
    void dropCatalog();
};

// The command (ADOCommand1): its text goes to the database unchanged.
class Command : public QObject
{
public:
    explicit Command(QObject *parent = nullptr);

    void setConnection(Connection *c) { conn = c; }
    Connection *connection() const { return conn; }
    void setCommandText(const QString &text) { cmdText = text; }
    const QString &commandText() const { return cmdText; }
    // The values the command's markers are bound to; none by default.
    void setParameters(BindParameters values) { params = std::move(values); }
    const BindParameters &parameters() const { return params; }

    // Opens a closed connection first (afterConnect runs); an empty text
    // then fails with "ADOCommand1: Missing CommandText property";
    // otherwise willExecute runs and the statement is sent.
    RecordsetHandle execute();

private:
    Connection *conn = nullptr;
    QString cmdText;
    BindParameters params;
};

// The dataset (ADODataSet1): holds the open result and the current record.
class DataSet : public QObject
{
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);

    void setConnection(Connection *c) { conn = c; }
    Connection *connection() const { return conn; }

    // Closes first; a result opens the dataset (even an empty one), a null
    // handle raises ENoRecordset ("ADODataSet1: Recordset is not open").
    // The result whose rows the dataset shows as they arrive is taken in
    // where it is: its last rows come, and the current record stays.
    void setRecordset(RecordsetHandle handle);
    void close();

    // The rows of a result that is still arriving (see
    // Connection::showRows): the first call opens the dataset on it, later
    // ones announce more rows. The fetch's end hands the same result to
    // setRecordset(); should the run fail instead, closeArrival() closes it.
    void showArrivingRows(RecordsetHandle handle);
    void closeArrival();
    // True while the dataset shows a result whose rows still arrive.
    bool arrivalOpen() const { return arrivalShown; }

    bool active() const { return bool(rs); }
    const ResultSet *resultSet() const { return rs.get(); }
    RecordsetHandle recordset() const { return rs; }

    // Current record, 0-based; -1 while closed or empty.
    std::int64_t recNo() const { return current; }
    void setRecNo(std::int64_t row);

signals:
    void opened();
    void closed();
    void currentChanged(qint64 row);
    // More rows of the open result are readable; at the end of an arrival
    // as well, with arrivalOpen() false.
    void rowsArrived();

private:
    Connection *conn = nullptr;
    RecordsetHandle rs;
    bool arrivalShown = false;
    std::int64_t current = -1;
};

// The data source (DataSource1): the link between a dataset and the grid.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);

    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return data; }

signals:
    // The linked dataset changed, opened or closed.
    void dataSetChanged();
    void currentChanged(qint64 row);
    void rowsArrived();

private:
    DataSet *data = nullptr;
};
