#include "dataaccess/odbc/OdbcServerMessages.h"

#include "dataaccess/odbc/OdbcDiagnostics.h"

#include <QRegularExpression>
#include <algorithm>
#include <sqlext.h>
#include <string>
#include <vector>

namespace {

// The current row's column as text; empty for NULL or a failure.
QString columnText(SQLHSTMT stmt, SQLUSMALLINT column)
{
    std::vector<SQLWCHAR> buffer(4096);
    SQLLEN length = 0;
    if (!odbcOk(SQLGetData(stmt, column, SQL_C_WCHAR, buffer.data(), SQLLEN(buffer.size() * sizeof(SQLWCHAR)), &length))
        || length == SQL_NULL_DATA)
        return {};
    const std::size_t units
        = length >= 0 ? std::min(std::size_t(length) / sizeof(SQLWCHAR), buffer.size() - 1) : buffer.size() - 1;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), qsizetype(units));
}

// One statement handle of our own beside the user's, freed at the end.
class OwnStatement
{
public:
    explicit OwnStatement(SQLHDBC dbc)
    {
        if (!odbcOk(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
            stmt = SQL_NULL_HSTMT;
    }
    ~OwnStatement()
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    OwnStatement(const OwnStatement &) = delete;
    OwnStatement &operator=(const OwnStatement &) = delete;
    SQLHSTMT get() const { return stmt; }

    bool run(const QString &sql)
    {
        if (!stmt)
            return false;
        std::u16string text = sql.toStdU16String();
        return odbcOk(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(text.data()), SQLINTEGER(text.size())));
    }
    // The current row's column as text; empty for NULL or a failure.
    QString text(SQLUSMALLINT column) { return columnText(stmt, column); }

private:
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// psqlODBC joins the notices of one statement into one record, each with
// its level before it: "NOTICE: a;WARNING: b;INFO: c". Each becomes a
// message of its own, without the level, which its kind tells. The
// record's SQLSTATE is its last notice's.
void addPostgreSqlNotices(const OdbcDiagRecord &r, StatementNotes &notes)
{
    static const QRegularExpression level(QStringLiteral("(?:^|;)(NOTICE|INFO|WARNING|LOG|DEBUG): ?"));
    std::vector<QRegularExpressionMatch> starts;
    for (QRegularExpressionMatchIterator it = level.globalMatch(r.text); it.hasNext();)
        starts.push_back(it.next());
    if (starts.empty()) {
        notes.add(MessageKind::Notice, r.sqlState, r.text);
        return;
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const bool last = i + 1 == starts.size();
        const qsizetype from = starts[i].capturedEnd();
        QString text = r.text.mid(from, (last ? r.text.size() : starts[i + 1].capturedStart()) - from);
        if (last && text.endsWith(QLatin1Char(';')))
            text.chop(1);
        const MessageKind kind
            = starts[i].captured(1) == QLatin1String("WARNING") ? MessageKind::Warning : MessageKind::Notice;
        if (!notes.add(kind, last ? r.sqlState : QString(), text))
            return;
    }
}

// The code shown with a record: the SQLSTATE, and the native code where the
// driver gives one.
QString diagnosticCode(const OdbcDiagRecord &r)
{
    return r.nativeCode > 0 ? QStringLiteral("%1 (%2)").arg(r.sqlState).arg(r.nativeCode) : r.sqlState;
}

// SHOW WARNINGS, SHOW ERRORS, SHOW COUNT(*) ... and GET DIAGNOSTICS show the
// list themselves; reading it again after them would show it twice.
bool readsDiagnostics(const QString &sql)
{
    static const QRegularExpression diagnostics(
        QStringLiteral(R"(^\s*(show\s+(warnings|errors|count\s*\(\s*\*\s*\))|get\s+(current\s+)?diagnostics)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return diagnostics.match(sql).hasMatch();
}

// Oracle's "ORA-24344: success with compilation error".
constexpr long kOracleCompiledWithErrors = 24344;

// One anonymous block gathers the buffered lines into one OUT parameter
// (ODBC cannot bind GET_LINES' array): the first character says whether
// lines are left (they are put back, in their order, into the emptied
// buffer), the rest is the lines, each ended by a line feed.
constexpr const char16_t *kOutputBlock
    = u"DECLARE a DBMS_OUTPUT.CHARARR; n INTEGER := 2147483647; b VARCHAR2(32767); i INTEGER := 1; "
      u"BEGIN DBMS_OUTPUT.GET_LINES(a, n); "
      u"WHILE i <= n AND NVL(LENGTHB(b), 0) + NVL(LENGTHB(a(i)), 0) + 1 <= 32000 LOOP "
      u"b := b || a(i) || CHR(10); i := i + 1; END LOOP; "
      u"IF i = 1 AND n >= 1 THEN b := SUBSTRB(a(1), 1, 32000) || CHR(10); i := 2; END IF; "
      u"FOR j IN i .. n LOOP DBMS_OUTPUT.PUT_LINE(a(j)); END LOOP; "
      u"? := CASE WHEN i <= n THEN '1' ELSE '0' END || b; END;";
constexpr int kOutputChars = 32767; // VARCHAR2's longest

} // namespace

void OdbcServerMessages::connected()
{
    if (family == OdbcDriverFamily::Oracle)
        setServerOutput(serverOutput);
}

void OdbcServerMessages::setServerOutput(bool on)
{
    serverOutput = on;
    if (family != OdbcDriverFamily::Oracle)
        return;
    OwnStatement stmt(dbc);
    stmt.run(on ? QStringLiteral("BEGIN DBMS_OUTPUT.ENABLE(NULL); END;")
                : QStringLiteral("BEGIN DBMS_OUTPUT.DISABLE; END;"));
}

// psqlODBC hands a message longer than the caller's buffer on in pieces,
// one per further record number, so the records are read once each, into
// the largest buffer there is, and joined. The SQLSTATE is the first's.
static OdbcDiagRecord postgreSqlNotices(SQLHSTMT stmt)
{
    OdbcDiagRecord whole;
    std::vector<SQLWCHAR> text(32767);
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc
            = SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, i, state, &native, text.data(), SQLSMALLINT(text.size()), &length);
        if (!odbcOk(rc))
            break;
        if (i == 1)
            whole.sqlState = QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
        length = std::min<SQLSMALLINT>(std::max<SQLSMALLINT>(length, 0), SQLSMALLINT(text.size() - 1));
        whole.text += QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()), length);
        if (whole.text.size() > qsizetype(kStatementMessageBytes))
            break; // past the cap anyway
    }
    return whole;
}

void OdbcServerMessages::readDiagnostics(SQLRETURN rc, SQLHSTMT stmt, StatementNotes &notes)
{
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA)
        return;
    const bool failed = !odbcOk(rc);
    // psqlODBC drops the notices of a failed statement: its records are the
    // error's.
    if (family == OdbcDriverFamily::PostgreSql) {
        if (!failed)
            if (const OdbcDiagRecord r = postgreSqlNotices(stmt); !r.text.isEmpty())
                addPostgreSqlNotices(r, notes);
        return;
    }
    for (const OdbcDiagRecord &r : odbcDiagnostics(SQL_HANDLE_STMT, stmt)) {
        const bool quiet = r.sqlState.startsWith(QLatin1String("00")) || r.sqlState.startsWith(QLatin1String("01"));
        if (failed && !quiet)
            continue; // the error itself is the run's
        if (family == OdbcDriverFamily::Oracle && r.nativeCode == kOracleCompiledWithErrors)
            compileInfo = true;
        notes.add(r.sqlState.startsWith(QLatin1String("01")) ? MessageKind::Warning : MessageKind::Notice,
                  diagnosticCode(r), r.text);
    }
}

void OdbcServerMessages::readAfter(const QString &sql, StatementNotes &notes)
{
    // Connector/ODBC reports a statement's warnings in no return code: the
    // server's list is read after each statement.
    if (family == OdbcDriverFamily::MariaDb && !readsDiagnostics(sql))
        readWarnings(notes);
    if (family != OdbcDriverFamily::Oracle)
        return;
    if (serverOutput)
        readOutput(notes);
    if (std::exchange(compileInfo, false))
        readCompileErrors(sql, notes);
}

OdbcServerMessages::~OdbcServerMessages()
{
    if (showWarnings)
        SQLFreeHandle(SQL_HANDLE_STMT, showWarnings);
}

bool OdbcServerMessages::runShowWarnings()
{
    // Prepared once, the question is one round trip to the server, with
    // neither a new statement to prepare nor an old one to close there.
    if (!showWarnings) {
        if (!odbcOk(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &showWarnings))) {
            showWarnings = SQL_NULL_HSTMT;
            return false;
        }
        std::u16string text = u"SHOW WARNINGS";
        if (!odbcOk(SQLPrepareW(showWarnings, reinterpret_cast<SQLWCHAR *>(text.data()), SQLINTEGER(text.size())))) {
            SQLFreeHandle(SQL_HANDLE_STMT, showWarnings);
            showWarnings = SQL_NULL_HSTMT;
            return false;
        }
    }
    if (odbcOk(SQLExecute(showWarnings)))
        return true;
    // Prepared again next time, should the server have dropped it.
    SQLFreeHandle(SQL_HANDLE_STMT, showWarnings);
    showWarnings = SQL_NULL_HSTMT;
    return false;
}

void OdbcServerMessages::readWarnings(StatementNotes &notes)
{
    if (!runShowWarnings())
        return;
    // Level, Code, Message.
    std::vector<ServerMessage> list;
    while (odbcOk(SQLFetch(showWarnings)) && list.size() < 100000) {
        const QString level = columnText(showWarnings, 1);
        const MessageKind kind = level == QLatin1String("Error")  ? MessageKind::Error
                                 : level == QLatin1String("Note") ? MessageKind::Notice
                                                                  : MessageKind::Warning;
        list.push_back({kind, columnText(showWarnings, 2), columnText(showWarnings, 3)});
    }
    SQLFreeStmt(showWarnings, SQL_CLOSE);
    // The server keeps the list through a statement that uses no table
    // (SELECT 2, SET, DO): the same list again is the last statement's.
    // Clearing it instead would empty the user's own SHOW WARNINGS.
    const bool same = list.size() == lastWarnings.size()
                      && std::equal(list.begin(), list.end(), lastWarnings.begin(),
                                    [](const ServerMessage &a, const ServerMessage &b) {
                                        return a.kind == b.kind && a.code == b.code && a.text == b.text;
                                    });
    lastWarnings = list;
    if (same)
        return;
    for (const ServerMessage &m : list)
        if (!notes.add(m.kind, m.code, m.text))
            return;
}

void OdbcServerMessages::readOutput(StatementNotes &notes)
{
    std::vector<SQLWCHAR> buffer(kOutputChars + 1);
    for (;;) {
        OwnStatement stmt(dbc);
        SQLLEN length = 0;
        if (!stmt.get()
            || !odbcOk(SQLBindParameter(stmt.get(), 1, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_WVARCHAR, kOutputChars, 0,
                                        buffer.data(), SQLLEN(buffer.size() * sizeof(SQLWCHAR)), &length)))
            return;
        std::u16string block(kOutputBlock);
        if (!odbcOk(SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR *>(block.data()), SQLINTEGER(block.size())))
            || length == SQL_NULL_DATA || length < SQLLEN(sizeof(SQLWCHAR)))
            return;
        const std::size_t units = std::min(std::size_t(length) / sizeof(SQLWCHAR), buffer.size() - 1);
        const QString answer = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), qsizetype(units));
        const bool more = answer.startsWith(QLatin1Char('1'));
        QStringView lines = QStringView(answer).mid(1);
        if (lines.endsWith(QLatin1Char('\n')))
            lines.chop(1);
        bool kept = true;
        if (!answer.mid(1).isEmpty())
            for (QStringView line : lines.split(QLatin1Char('\n')))
                if (!(kept = notes.add(MessageKind::Output, QString(), line.toString())))
                    break;
        if (!kept) {
            // Past the cap the rest is dropped: left there, it would show
            // with the next statement.
            OwnStatement reset(dbc);
            reset.run(QStringLiteral("BEGIN DBMS_OUTPUT.DISABLE; DBMS_OUTPUT.ENABLE(NULL); END;"));
            return;
        }
        if (!more)
            return;
    }
}

void OdbcServerMessages::readCompileErrors(const QString &sql, StatementNotes &notes)
{
    const PlsqlUnit unit = createdPlsqlUnit(sql);
    if (unit.name.isEmpty())
        return;
    OwnStatement stmt(dbc);
    if (!stmt.get())
        return;
    // The name is the user's: it goes as a parameter, never into the text.
    std::u16string name = unit.name.toStdU16String(), type = unit.type.toStdU16String();
    SQLLEN nameLength = SQLLEN(name.size() * sizeof(char16_t)), typeLength = SQLLEN(type.size() * sizeof(char16_t));
    if (!odbcOk(SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, SQLULEN(name.size()), 0,
                                 name.data(), nameLength, &nameLength))
        || !odbcOk(SQLBindParameter(stmt.get(), 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, SQLULEN(type.size()), 0,
                                    type.data(), typeLength, &typeLength)))
        return;
    if (!stmt.run(QStringLiteral(
            "SELECT line, position, text FROM user_errors WHERE name = ? AND type = ? ORDER BY sequence")))
        return;
    while (odbcOk(SQLFetch(stmt.get()))) {
        const QString line = stmt.text(1), column = stmt.text(2);
        if (!notes.add(MessageKind::Error, QStringLiteral("%1/%2").arg(line, column), stmt.text(3)))
            return;
    }
}

PlsqlUnit createdPlsqlUnit(const QString &sql)
{
    // CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE] kind [schema.]name
    static const QRegularExpression create(
        QStringLiteral(R"(^\s*create\s+(?:or\s+replace\s+)?(?:(?:non)?editionable\s+)?)"
                       R"((procedure|function|package\s+body|package|trigger|type\s+body|type|library)\s+)"
                       R"((?:(?:"[^"]+"|[\w$#]+)\s*\.\s*)?("[^"]+"|[\w$#]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = create.match(sql);
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(2);
    PlsqlUnit unit;
    unit.type = m.captured(1).toUpper().simplified();
    unit.name = name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2) : name.toUpper();
    return unit;
}
