#include "dataaccess/Connection.h"

#include <QScopeGuard>
#include <QSocketNotifier>
#include <utility>

#include "dataaccess/Blanks.h"
#include "dataaccess/CatalogCache.h"
#include "dataaccess/ConnectionString.h"
#include "dataaccess/DriverStopped.h"
#include "dataaccess/Errors.h"
#include "dataaccess/store/FreedMemory.h"
#include "dataaccess/host/OdbcHostSession.h"
#include "dataaccess/sqlite/SqliteWorker.h"
#include "dataaccess/Wipe.h"

#include <algorithm>
#include <exception>

namespace {
bool isTrue(const QString &value)
{
    const QString v = trimBlanks(value);
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
           || v.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
}
} // namespace

Connection::Connection(QObject *parent) : QObject(parent)
{}

Connection::~Connection()
{
    delete lossWatch; // before the session, whose descriptor it watches
    wipe(connString);
}

void Connection::setConnectionString(const QString &text)
{
    if (session)
        throw EDatabaseError(objectName(), QStringLiteral("Cannot change the connection string of an open connection"));
    wipe(connString);
    connString = text;
    hidePassword = false;
}

QString Connection::connectionString() const
{
    return hidePassword ? withoutPassword(connString) : connString;
}

bool Connection::connected() const
{
    return bool(session);
}

// Opening: the session opens (or its error passes on and we stay closed),
// then afterConnect runs before we return. Closing: the session closes,
// then afterDisconnect runs.
void Connection::setConnected(bool value)
{
    if (value == connected())
        return;
    if (value) {
        ConnectionParams params = parseConnectionString(connString);
        // The string keeps the password for reopening; this copy goes once
        // it is on its way.
        const auto wiped = qScopeGuard([&params] { wipe(params.password); });
        // Hidden from the first attempt on, failed or not: an error path
        // must not be a way to read the password back.
        hidePassword = !isTrue(params.persistSecurityInfo);
        auto cancel = std::make_shared<RunCancel>(RunCancel::Kind::Opening);
        // An ODBC driver runs in a host process of its own, started here on
        // the window's thread: the host ends with this thread. The embedded
        // engine gets a thread of its own for the connection's life.
        std::shared_ptr<OwnedSession> opening;
        if (isSqliteDataSource(params.dataSource))
            opening = std::make_shared<SqliteWorker>();
        else
            opening = std::make_shared<OdbcHostSession>();
        opening->startOpen(params);
        wipe(params.password);
        runOnDriver(cancel, *opening);
        // Abandoned: a host is ended with whatever its driver was doing; the
        // engine's thread finishes on its own.
        if (cancel->abandoned()) {
            opening->abandon();
            throw EDriverError(QStringLiteral("Connecting was cancelled"), 0, QStringLiteral("HY008"));
        }
        opening->finishOpen();
        session = std::move(opening);
        watchForLoss();
        if (!serverOutput)
            session->setServerOutput(false);
        startCatalog();
        if (afterConnect)
            afterConnect();
    } else {
        if (running)
            throw EDatabaseError(objectName(), QStringLiteral("Cannot close while a command runs"));
        delete std::exchange(lossWatch, nullptr);
        session.reset();
        dropCatalog();
        if (afterDisconnect)
            afterDisconnect();
    }
}

void Connection::watchForLoss()
{
    const int fd = session->lossDescriptor();
    if (fd < 0)
        return;
    lossWatch = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(lossWatch, &QSocketNotifier::activated, this, [this] { sessionLost(); });
}

// From the event loop, between runs (a run switches the watch off and sees
// a loss itself): nothing may escape.
void Connection::sessionLost()
{
    if (!session || running)
        return;
    QString message;
    try {
        message = session->lossReason();
        setConnected(false);
    } catch (...) {
        // The session is closed all the same; afterDisconnect's own failure
        // has nowhere to go from here.
        delete std::exchange(lossWatch, nullptr);
        session.reset();
    }
    emit lost(message);
}

// The catalog's own session, where it needs one, logs in with what the
// connection string holds; that copy goes once it is open.
void Connection::startCatalog()
{
    if (!catalogCache)
        return;
    CatalogCache::OpenSession openOwn;
    if (session->catalogNeedsOwnSession()) {
        struct Login {
            ConnectionParams params;
            ~Login() { wipe(params.password); }
        };
        auto login = std::make_shared<Login>();
        login->params = parseConnectionString(connString);
        // An ODBC catalog reads through a driver host of its own. It is
        // started here, on the window's thread, as the connection's is: a host
        // ends with the thread that started it, and the catalog's thread ends
        // at Disconnect, before the host has closed its connection.
        std::shared_ptr<OdbcHostSession> host;
        if (!isSqliteDataSource(login->params.dataSource))
            host = std::make_shared<OdbcHostSession>();
        openOwn = [login, host]() -> std::shared_ptr<Session> {
            struct Wiped {
                ConnectionParams &p;
                ~Wiped() { wipe(p.password); }
            } wiped{login->params};
            if (!host)
                return openSqliteSession(login->params);
            host->open(login->params); // blocking, on the catalog's thread
            return host;
        };
    }
    catalogCache->start(session, std::move(openOwn));
}

void Connection::dropCatalog()
{
    if (catalogCache)
        catalogCache->drop();
}

namespace {
// A statement that ends within this long ends without a sleep on our side.
constexpr std::chrono::microseconds kLookBeforeSleeping{300};
} // namespace

void Connection::runOnDriver(const std::shared_ptr<RunCancel> &cancel, OwnedSession &on)
{
    lastCancel = cancel;
    running = true;
    driven = &on;
    rowsTold = 0;
    diskTold = 0;
    on.lookBeforeSleeping(kLookBeforeSleeping);
    const auto done = qScopeGuard([this] {
        running = false;
        driven = nullptr;
    });
    if (waitForRun)
        waitForRun(cancel->kind());
    while (!cancel->abandoned() && !awaitRun(-1)) {}
}

bool Connection::awaitRun(int timeoutMs)
{
    if (!driven || lastCancel->abandoned())
        return true;
    const bool ended = driven->await(timeoutMs);
    if (!ended) {
        const std::int64_t rows = driven->fetchedRows();
        const std::uint64_t disk = driven->spilledBytes();
        if (rows != rowsTold || disk != diskTold) {
            rowsTold = rows;
            diskTold = disk;
            emit progressed(rows, disk);
        }
    }
    return ended;
}

namespace {
// The rows a fetch stores before the window first shows them: more than a
// screen, and a moment's work for any source.
constexpr std::int64_t kFirstBlock = 256;
// How long a first block may take before the rows that came are shown.
constexpr auto kFirstWait = std::chrono::milliseconds(30);
// How often the window takes in the rows that came since.
constexpr auto kGrowInterval = std::chrono::milliseconds(50);
}

std::unique_ptr<ResultSet> Connection::execute(const QString &text, const BindParameters &params)
{
    if (!session)
        throw EDatabaseError(objectName(), QStringLiteral("Connection is not open"));
    if (running)
        throw EDatabaseError(objectName(), QStringLiteral("A command is already running"));
    // A driver that takes the text as a C string would run only what comes
    // before a NUL: "delete from t" + NUL + " where id = 1" empties t. No
    // backend sees such a text.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        throw Exception(QStringLiteral("The command holds a NUL character (code 0) at position %1; "
                                       "it was not run")
                            .arg(nul + 1));
    if (willExecute)
        willExecute(text);
    auto cancel = std::make_shared<RunCancel>(RunCancel::Kind::Statement);
    // Rows are shown as they come where the window can show them.
    arrival = showRows ? std::make_shared<ArrivingRows>() : nullptr;
    arrivalShown = nullptr;
    rowsHandedOn = 0;
    lastShown = std::chrono::steady_clock::now();
    struct ArrivalEnd {
        std::shared_ptr<ArrivingRows> &arrival;
        const ResultSet *&shown;
        ~ArrivalEnd()
        {
            arrival.reset();
            shown = nullptr;
        }
    } arrivalEnd{arrival, arrivalShown};
    session->beginStatement(cancel, arrival);
    lostInLastRun = false;
    // The run sees a loss on its own; the watch would only fire again and again.
    if (lossWatch)
        lossWatch->setEnabled(false);
    const auto rewatch = qScopeGuard([this] {
        if (lossWatch)
            lossWatch->setEnabled(true);
    });
    session->bindParameters(params);
    notes = StatementNotes();
    // The catalog's load waits while the statement runs, and reads again
    // what a schema change may have changed.
    struct CatalogPause {
        CatalogCache *cache;
        bool schema;
        ~CatalogPause()
        {
            if (!cache)
                return;
            cache->runEnded();
            if (schema)
                cache->reload();
        }
    } pause{catalogCache, changesSchema(text)};
    if (catalogCache)
        catalogCache->runStarted();
    session->startExecute(text);
    runOnDriver(cancel, *session);
    if (cancel->abandoned()) {
        // A driver host is ended now. (The embedded engine's thread keeps
        // its session until it ends, then closes it.)
        session->abandon();
        delete std::exchange(lossWatch, nullptr);
        session.reset();
        dropCatalog();
        if (afterDisconnect)
            afterDisconnect();
        throw EDriverStopped(QStringLiteral("The server did not answer the cancel; the connection was dropped"), 0,
                             QStringLiteral("08S01"));
    }
    std::unique_ptr<ResultSet> result;
    std::exception_ptr failure;
    try {
        result = session->finishExecute();
    } catch (...) {
        failure = std::current_exception();
    }
    notes = session->takeNotes();
    if (arrival) {
        session->endArrivals();
        if (result)
            result->endArrival();
    }
    // What a failed or cancelled run had fetched has been freed by now, and
    // the driver's buffers for a large result: give them back while the
    // window still waits anyway.
    if (failure || (result && result->storageBytes() >= kLargeResultBytes))
        returnFreedMemory();
    if (!failure)
        return result;
    try {
        std::rethrow_exception(failure);
    } catch (const EDriverError &) {
        // A lost link closes the connection so that connected() tells the truth.
        if (session && !session->isAlive()) {
            lostInLastRun = true;
            setConnected(false);
        }
        throw;
    }
}

void Connection::showArrivingRows()
{
    if (!arrival || !showRows)
        return;
    ResultSet *shown = arrival->shown();
    const std::int64_t rows = shown ? shown->recordCount() : 0;
    if (rows <= rowsHandedOn)
        return;
    // The first block at once, a slow source's first rows after a moment,
    // then the rows that came since a few times a second.
    const auto now = std::chrono::steady_clock::now();
    const bool due
        = arrivalShown ? now - lastShown >= kGrowInterval : rows >= kFirstBlock || now - lastShown >= kFirstWait;
    if (!due)
        return;
    rowsHandedOn = rows;
    arrivalShown = shown;
    lastShown = now;
    // Shares the hold on what the fetch lets go of (ArrivingRows).
    showRows(RecordsetHandle(arrival, shown));
}

void Connection::setServerOutput(bool on)
{
    serverOutput = on;
    if (session)
        session->setServerOutput(on);
}

void Connection::cancel()
{
    if (!running)
        return;
    lastCancel->request();
    sendInterrupt();
}

void Connection::keepCancelling()
{
    if (running)
        sendInterrupt();
}

// The opening has no session to interrupt: its cancel abandons it. The
// backends' interrupts return at once (a driver host's is a message), so
// it goes from this thread.
void Connection::sendInterrupt()
{
    if (!session || !lastCancel->interruptDue())
        return;
    lastCancel->sending();
    session->sendInterrupt(*lastCancel);
    lastCancel->sent();
}

bool Connection::cancelUnanswered() const
{
    return running && lastCancel->unanswered();
}

std::int64_t Connection::fetchedRows() const
{
    return session && running ? session->fetchedRows() : 0;
}

std::uint64_t Connection::spilledBytes() const
{
    return session && running ? session->spilledBytes() : 0;
}

Command::Command(QObject *parent) : QObject(parent)
{}

RecordsetHandle Command::execute()
{
    if (!conn)
        throw EDatabaseError(objectName(), QStringLiteral("Missing Connection or ConnectionString"));
    if (!conn->connected())
        conn->open();
    if (cmdText.isEmpty())
        throw EDatabaseError(objectName(), QStringLiteral("Missing CommandText property"));
    return RecordsetHandle(conn->execute(cmdText, params));
}

DataSet::DataSet(QObject *parent) : QObject(parent)
{}

void DataSet::close()
{
    if (!rs)
        return;
    rs.reset();
    current = -1;
    arrivalShown = false;
    emit closed();
}

void DataSet::setRecordset(RecordsetHandle handle)
{
    if (handle && arrivalShown && handle.get() == rs.get()) {
        rs = std::move(handle);
        arrivalShown = false;
        if (current < 0 && rs->recordCount() > 0)
            current = 0;
        emit rowsArrived();
        return;
    }
    close();
    if (!handle)
        throw ENoRecordset(objectName());
    rs = std::move(handle);
    current = rs->recordCount() > 0 ? 0 : -1;
    emit opened();
}

void DataSet::showArrivingRows(RecordsetHandle handle)
{
    if (arrivalShown && handle.get() == rs.get()) {
        emit rowsArrived();
        return;
    }
    close();
    rs = std::move(handle);
    arrivalShown = true;
    current = rs->recordCount() > 0 ? 0 : -1;
    emit opened();
}

void DataSet::closeArrival()
{
    if (arrivalShown)
        close();
}

void DataSet::setRecNo(std::int64_t row)
{
    if (!rs || rs->recordCount() == 0)
        return;
    row = std::clamp<std::int64_t>(row, 0, rs->recordCount() - 1);
    if (row == current)
        return;
    current = row;
    emit currentChanged(row);
}

DataSource::DataSource(QObject *parent) : QObject(parent)
{}

void DataSource::setDataSet(DataSet *ds)
{
    if (ds == data)
        return;
    if (data)
        disconnect(data, nullptr, this, nullptr);
    data = ds;
    if (data) {
        connect(data, &DataSet::opened, this, &DataSource::dataSetChanged);
        connect(data, &DataSet::closed, this, &DataSource::dataSetChanged);
        connect(data, &DataSet::currentChanged, this, &DataSource::currentChanged);
        connect(data, &DataSet::rowsArrived, this, &DataSource::rowsArrived);
        connect(data, &QObject::destroyed, this, [this] {
            data = nullptr;
            emit dataSetChanged();
        });
    }
    emit dataSetChanged();
}
