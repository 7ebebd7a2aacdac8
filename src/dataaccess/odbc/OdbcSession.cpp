#include "dataaccess/odbc/OdbcSession.h"

#include "dataaccess/DescribeQuery.h"
#include "dataaccess/Errors.h"
#include "dataaccess/odbc/OdbcConnect.h"
#include "dataaccess/odbc/OdbcDiagnostics.h"
#include "dataaccess/odbc/OdbcDriverRules.h"

#include <QScopeGuard>
#include <algorithm>

namespace {
// Seconds a connection attempt may wait for the server.
constexpr SQLULEN kLoginTimeoutSeconds = 15;

// Asks for a static cursor, under which rows can be fetched again; false
// when the driver keeps another.
bool useStaticCursor(SQLHSTMT stmt)
{
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0); // the result decides
    SQLULEN type = SQL_CURSOR_FORWARD_ONLY;
    return odbcOk(SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr)) && type == SQL_CURSOR_STATIC;
}
} // namespace

OdbcHandle::OdbcHandle(SQLSMALLINT handleType, SQLHANDLE parent) : type(handleType)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle);
    if (odbcOk(rc))
        return;
    handle = SQL_NULL_HANDLE;
    if (type == SQL_HANDLE_ENV)
        throw Exception(QStringLiteral("ODBC: the driver manager could not allocate an environment"));
    throwOdbcError(rc, type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent,
                   QStringLiteral("SQLAllocHandle"));
}

OdbcHandle::~OdbcHandle()
{
    if (handle)
        SQLFreeHandle(type, handle); // nothing useful to do if freeing fails
}

OdbcSession::OdbcSession(const ConnectionParams &params) : env(SQL_HANDLE_ENV, SQL_NULL_HANDLE)
{
    SQLRETURN rc = SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    if (!odbcOk(rc))
        throwOdbcError(rc, SQL_HANDLE_ENV, env.get(), QStringLiteral("SQLSetEnvAttr"));
    dbc = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, env.get());
    // A server that never answers ends in an error, not in a frozen window.
    // A driver without the attribute keeps its own default.
    SQLSetConnectAttr(dbc->get(), SQL_ATTR_LOGIN_TIMEOUT, SQLPOINTER(kLoginTimeoutSeconds), 0);

    rc = odbcConnect(dbc->get(), params);
    if (!odbcOk(rc))
        throwOdbcError(rc, SQL_HANDLE_DBC, dbc->get(), QStringLiteral("SQLConnect"), params.password);

    family = odbcDriverFamily(dbc->get());
    SQLCHAR dbms[128] = {};
    if (odbcOk(SQLGetInfo(dbc->get(), SQL_DBMS_NAME, dbms, SQLSMALLINT(sizeof dbms), nullptr)))
        hasColView = QString::fromLatin1(reinterpret_cast<const char *>(dbms))
                         .contains(QLatin1String("oracle"), Qt::CaseInsensitive);

    // Long values are completed with SQLGetData on bound columns; what the
    // driver allows there decides how rows are fetched.
    SQLUINTEGER ext = 0;
    rc = SQLGetInfo(dbc->get(), SQL_GETDATA_EXTENSIONS, &ext, sizeof ext, nullptr);
    if (odbcOk(rc) && (ext & SQL_GD_BOUND))
        reportedGetData = (ext & SQL_GD_BLOCK) ? OdbcGetData::BlockAndBound : OdbcGetData::Bound;
    useCharacterSet(odbcCharacterSet(dbc->get()));
    messages = std::make_unique<OdbcServerMessages>(dbc->get(), family);
    messages->connected();
}

void OdbcSession::setServerOutput(bool on)
{
    messages->setServerOutput(on);
}

void OdbcSession::useCharacterSet(const QString &name)
{
    getDataMode = usableGetData(family, reportedGetData, name);
    charset = odbcTextCharset(family, name).value_or(TextCharset());
}

void OdbcSession::readCharacterSet()
{
    charsetKnown = false;
    try {
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc->get());
        const std::u16string query = characterSetQuery(family).toStdU16String();
        SQLRETURN rc = SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(query.data())),
                                      SQLINTEGER(query.size()));
        if (!odbcOk(rc) || !odbcOk(SQLFetch(stmt.get())))
            return;
        SQLCHAR name[128] = {};
        SQLLEN len = 0;
        rc = SQLGetData(stmt.get(), 1, SQL_C_CHAR, name, SQLLEN(sizeof name), &len);
        if (!odbcOk(rc))
            return;
        // NULL: each column's text in its own character set.
        useCharacterSet(len == SQL_NULL_DATA ? QString() : QString::fromLatin1(reinterpret_cast<const char *>(name)));
        charsetKnown = true;
    } catch (const Exception &) {
        // No statement handle: the next statement finds out why.
    }
}

OdbcSession::~OdbcSession()
{
    if (!dbc)
        return;
    // Its statement goes before the connection does.
    messages.reset();
    // A driver may refuse to disconnect while a transaction is open (manual
    // commit mode), and a connected handle cannot be freed: that would leak
    // the handles and the server session. Roll back and try again.
    if (odbcOk(SQLDisconnect(dbc->get())))
        return;
    SQLEndTran(SQL_HANDLE_DBC, dbc->get(), SQL_ROLLBACK);
    // Should this fail as well, nothing more can be done: the driver manager
    // frees no connected handle.
    SQLDisconnect(dbc->get());
}

std::unique_ptr<ResultSet> OdbcSession::execute(const QString &sql)
{
    notes = StatementNotes();
    if (!charsetKnown)
        readCharacterSet();
    // The server's messages belong to this statement however it ended.
    const auto readMessages = qScopeGuard([&] {
        try {
            if (alive)
                messages->readAfter(sql, notes);
        } catch (const std::exception &) {
            // Out of memory for a message: the statement's own outcome stands.
        }
    });
    // Read again however the statement ends: part of a batch may have run.
    const auto reread = qScopeGuard([&] {
        if (alive && mayChangeCharacterSet(family, sql))
            readCharacterSet();
    });
    try {
        if (!hasColView)
            if (const std::optional<QString> name = describedName(sql))
                return describeFromCatalog(*name);
        return run(sql);
    } catch (const EDriverError &e) {
        noteFailure(e);
        // A cancel that reaches the driver just as SQLExecDirect returns
        // closes the statement under us: the next call fails with a
        // sequence error. The user asked for the cancel and got it.
        if (e.sqlState() == QLatin1String("HY010") && cancelPending())
            throw EDriverError(QStringLiteral("Operation canceled"), 0, QStringLiteral("HY008"));
        const QString shown = odbcErrorMessage(family, e.sqlState(), e.nativeCode(), e.message());
        if (shown != e.message())
            throw EDriverError(shown, e.nativeCode(), e.sqlState());
        throw;
    }
}

void OdbcSession::interrupt(const RunCancel &forRun)
{
    std::lock_guard lock(runningLock);
    // Once per statement: psqlODBC rolls back the cancelled statement's
    // transaction before SQLExecDirect returns, and a second cancel could
    // hit that rollback and leave the session in an aborted transaction.
    // A statement that runs under the lock belongs to the current run, so a
    // late interrupt of an earlier run cannot cancel it.
    if (running && !cancelSent && isCurrentRun(forRun)) {
        SQLCancel(running); // fails only when nothing runs, which is fine
        cancelSent = true;
    }
}

// SQLExecDirect, open to interrupt() while it runs. Only this call is: the
// diagnostics read after it must not meet a SQLCancel from another thread,
// and psqlODBC cancels nothing but an executing statement anyway (a later
// batch of its declared cursor stops between rows, once it has come).
SQLRETURN OdbcSession::executeDirect(SQLHSTMT stmt, const std::u16string &text)
{
    {
        std::lock_guard lock(runningLock);
        running = stmt;
        cancelSent = false;
    }
    // A request made before `running` was set is seen here; a later one
    // reaches SQLCancel.
    const bool send = !cancelPending();
    const SQLRETURN rc = send ? SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.data())),
                                               SQLINTEGER(text.size()))
                              : SQL_ERROR;
    {
        std::lock_guard lock(runningLock);
        running = SQL_NULL_HSTMT;
    }
    if (!send)
        throw EDriverError(QStringLiteral("Operation canceled"), 0, QStringLiteral("HY008"));
    return rc;
}

// Each `?` of the text gets its value, by position, as UTF-16 text: the
// driver converts it as it would a literal. Longer values go as long text,
// which drivers take beyond their VARCHAR limits.
void OdbcSession::bindParameterValues(SQLHSTMT stmt, const BindParameters &params, std::vector<std::u16string> &values,
                                      std::vector<SQLLEN> &lengths)
{
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        values.push_back(params[i].isNull ? std::u16string() : params[i].value.toStdU16String());
        const std::u16string &v = values.back();
        lengths.push_back(params[i].isNull ? SQL_NULL_DATA : SQLLEN(v.size() * sizeof(char16_t)));
        const SQLULEN columnSize = std::max<SQLULEN>(1, v.size());
        const SQLSMALLINT type = v.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        const SQLRETURN rc
            = SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, type, columnSize, 0,
                               const_cast<char16_t *>(v.data()), SQLLEN(v.size() * sizeof(char16_t)), &lengths.back());
        if (!odbcOk(rc))
            throwOdbcError(rc, SQL_HANDLE_STMT, stmt, QStringLiteral("SQLBindParameter"));
    }
}

std::unique_ptr<ResultSet> OdbcSession::run(const QString &sql)
{
    OdbcHandle stmt(SQL_HANDLE_STMT, dbc->get());
    // UTF-16 for the statement: every driver manager and Unicode driver
    // agrees on it, whatever the client locale.
    const std::u16string text = sql.toStdU16String();
    OdbcGetData mode = getDataMode;
    if (mode == OdbcGetData::RefetchCutRows && !useStaticCursor(stmt.get()))
        mode = OdbcGetData::WholeValueBlocks; // a data source that allows forward-only cursors alone
    // Bound before the execution and kept until it is over: the driver
    // reads the values during SQLExecDirect.
    std::vector<std::u16string> values;
    std::vector<SQLLEN> lengths;
    bindParameterValues(stmt.get(), parameters, values, lengths);
    SQLRETURN rc = executeDirect(stmt.get(), text);
    messages->readDiagnostics(rc, stmt.get(), notes);
    // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row.
    if (rc != SQL_NO_DATA && !odbcOk(rc))
        throwOdbcError(rc, SQL_HANDLE_STMT, stmt.get(), QStringLiteral("SQLExecDirect"));
    bool first = true;
    const bool counts = countsChangedRows(sql);

    // The first result with columns is the answer; later results are still
    // walked so that an error in a later statement is not lost.
    std::unique_ptr<ResultSet> result;
    for (;;) {
        if (rc != SQL_NO_DATA && !result) {
            SQLSMALLINT columns = 0;
            const SQLRETURN crc = SQLNumResultCols(stmt.get(), &columns);
            if (!odbcOk(crc))
                throwOdbcError(crc, SQL_HANDLE_STMT, stmt.get(), QStringLiteral("SQLNumResultCols"));
            if (columns > 0)
                result = fetchOdbcResult(stmt.get(), mode, &progress, charset);
            else if (SQLLEN count = -1; first && counts && odbcOk(SQLRowCount(stmt.get(), &count)))
                notes.affected = count;
        }
        if (rc == SQL_NO_DATA && first && counts)
            notes.affected = 0;
        first = false;
        rc = SQLMoreResults(stmt.get());
        messages->readDiagnostics(rc, stmt.get(), notes);
        if (rc == SQL_NO_DATA)
            break;
        if (!odbcOk(rc))
            throwOdbcError(rc, SQL_HANDLE_STMT, stmt.get(), QStringLiteral("SQLMoreResults"));
    }
    return result;
}

// After any failure: the error itself, or else the driver's own word, says
// whether the link is gone.
void OdbcSession::noteFailure(const EDriverError &e)
{
    if (isConnectionLost(family, e.sqlState(), e.nativeCode(), e.message())) {
        alive = false;
        return;
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (odbcOk(SQLGetConnectAttr(dbc->get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
        alive = false;
}

std::unique_ptr<Session> openOdbcSession(const ConnectionParams &params)
{
    return std::make_unique<OdbcSession>(params);
}
