#include "dataaccess/Connection.h"

#include "dataaccess/Blanks.h"
#include "dataaccess/ConnectionString.h"
#include "dataaccess/Errors.h"
#include "dataaccess/FreedMemory.h"
#include "dataaccess/Wipe.h"

#include <QScopeGuard>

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

Connection::Connection(QObject *parent) : QObject(parent) {}

Connection::~Connection() = default;

void Connection::setConnectionString(const QString &text)
{
    if (session)
        throw EDatabaseError(objectName(), QStringLiteral("Cannot change the connection string of an open connection"));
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
        // The string keeps the password for reopening; this copy goes as
        // soon as the session is open or has failed to open.
        const auto wipePassword = qScopeGuard([&params] { wipe(params.password); });
        // Hidden from the first attempt on, failed or not: an error path
        // must not be a way to read the password back.
        hidePassword = !isTrue(params.persistSecurityInfo);
        session = openSession(params);
        wipe(params.password);
        if (afterConnect)
            afterConnect();
    } else {
        // The worker thread still uses the session.
        if (running)
            throw EDatabaseError(objectName(), QStringLiteral("Cannot close while a command runs"));
        session.reset();
        if (afterDisconnect)
            afterDisconnect();
    }
}

std::unique_ptr<ResultSet> Connection::execute(const QString &text)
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
    session->beginStatement();
    std::unique_ptr<ResultSet> result;
    std::exception_ptr failure;
    auto statement = [&] {
        try {
            result = session->execute(text);
        } catch (...) {
            failure = std::current_exception();
        }
        // By now this thread has freed what a failed or cancelled run had
        // fetched, and the driver's buffers for a large result: give them
        // back while the window still waits anyway.
        if (failure || (result && result->storageBytes() >= kLargeResultBytes))
            returnFreedMemory();
    };
    running = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{running};
    if (waitForStatement)
        waitForStatement(statement);
    else
        statement();
    running = false; // already here: a lost link below closes the connection
    if (!failure)
        return result;
    try {
        std::rethrow_exception(failure);
    } catch (const EDriverError &) {
        // A lost link closes the connection so that connected() tells the truth.
        if (session && !session->isAlive())
            setConnected(false);
        throw;
    }
}

void Connection::cancel()
{
    if (session && running)
        session->cancel();
}

std::int64_t Connection::fetchedRows() const
{
    return session && running ? session->fetchedRows() : 0;
}

Command::Command(QObject *parent) : QObject(parent) {}

RecordsetHandle Command::execute()
{
    if (!conn)
        throw EDatabaseError(objectName(), QStringLiteral("Missing Connection or ConnectionString"));
    if (!conn->connected())
        conn->open();
    if (cmdText.isEmpty())
        throw EDatabaseError(objectName(), QStringLiteral("Missing CommandText property"));
    return RecordsetHandle(conn->execute(cmdText));
}

DataSet::DataSet(QObject *parent) : QObject(parent) {}

void DataSet::close()
{
    if (!rs)
        return;
    rs.reset();
    current = -1;
    emit closed();
}

void DataSet::setRecordset(RecordsetHandle handle)
{
    close();
    if (!handle)
        throw ENoRecordset(objectName());
    rs = std::move(handle);
    current = rs->recordCount() > 0 ? 0 : -1;
    emit opened();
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

DataSource::DataSource(QObject *parent) : QObject(parent) {}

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
        connect(data, &QObject::destroyed, this, [this] { data = nullptr; emit dataSetChanged(); });
    }
    emit dataSetChanged();
}
