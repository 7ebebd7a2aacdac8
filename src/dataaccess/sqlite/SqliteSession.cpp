#include "dataaccess/Blanks.h"
#include "dataaccess/Errors.h"
#include "dataaccess/ReservedWords.h"
#include "dataaccess/Session.h"
#include "dataaccess/sqlite/SqliteSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <sqlite3.h>

namespace {
constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void raise(sqlite3 *db)
{
    throw EDriverError(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
}

[[noreturn]] void raiseInterrupted()
{
    throw EDriverError(QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT)), SQLITE_INTERRUPT);
}

struct StmtDeleter {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The kind named by a declared column type, following SQLite's affinity
// rules where no more specific name matches.
FieldKind kindFromDeclared(const QByteArray &declared)
{
    const QByteArray t = declared.toUpper();
    const qsizetype paren = t.indexOf('(');
    const QByteArray base = (paren < 0 ? t : t.left(paren)).trimmed();
    if (base.startsWith("DATETIME") || base.startsWith("TIMESTAMP"))
        return FieldKind::DateTime;
    if (base == "DATE")
        return FieldKind::Date;
    if (base == "TIME")
        return FieldKind::Time;
    if (base.startsWith("BOOL"))
        return FieldKind::Boolean;
    if (base.contains("INT"))
        return FieldKind::LargeInt;
    if (base.startsWith("NCHAR") || base.startsWith("NVARCHAR") || base.startsWith("NATIONAL"))
        return FieldKind::WideString;
    if (base == "CHAR" || base == "CHARACTER")
        return FieldKind::FixedChar;
    if (base == "NCLOB")
        return FieldKind::WideMemo;
    if (base.contains("CLOB") || base == "LONG")
        return FieldKind::Memo;
    if (base.contains("CHAR") || base.contains("TEXT"))
        return FieldKind::String;
    if (base.contains("BLOB"))
        return FieldKind::Blob;
    if (base == "BINARY")
        return FieldKind::Bytes;
    if (base.contains("BINARY") || base == "RAW")
        return FieldKind::VarBytes;
    if (base.contains("REAL") || base.contains("FLOA") || base.contains("DOUB"))
        return FieldKind::Float;
    if (base == "GUID" || base == "UUID")
        return FieldKind::Guid;
    if (base.contains("NUM") || base.contains("DEC") || base == "MONEY")
        return FieldKind::Decimal;
    if (base.isEmpty())
        return FieldKind::String;
    return FieldKind::Decimal; // SQLite's NUMERIC affinity for any other name
}

FieldKind kindFromValue(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return FieldKind::LargeInt;
    case SQLITE_FLOAT: return FieldKind::Float;
    case SQLITE_BLOB: return FieldKind::Blob;
    default: return FieldKind::String;
    }
}

// Size, precision and scale from "TYPE(a)" or "TYPE(a,b)".
void readTypeArgs(const QByteArray &declared, FieldDef &f)
{
    const qsizetype open = declared.indexOf('(');
    const qsizetype close = declared.indexOf(')', open);
    if (open < 0 || close < 0)
        return;
    const QList<QByteArray> args = declared.mid(open + 1, close - open - 1).split(',');
    const int first = args.value(0).trimmed().toInt();
    if (f.kind == FieldKind::Decimal) {
        f.precision = first;
        f.scale = args.size() > 1 ? args.at(1).trimmed().toInt() : 0;
    } else {
        f.size = first;
    }
}

// Returns the text after the first statement with blanks, comments and
// empty statements skipped; empty when nothing else is there.
QByteArray remainingStatement(const char *tail)
{
    const char *p = tail;
    for (;;) {
        while (*p && (isBlank(*p) || *p == ';'))
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    return QByteArray(p);
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        raise(db);
}

// True when the main schema has a table or view of this name (SQLite
// compares names without regard to ASCII case).
bool mainHasObject(sqlite3 *db, const char *name)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM main.sqlite_schema WHERE type IN ('table', 'view') "
                           "AND name = ?1 COLLATE NOCASE",
                           -1, &raw, nullptr)
        != SQLITE_OK)
        raise(db);
    Stmt stmt(raw);
    sqlite3_bind_text(raw, 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(db);
    return rc == SQLITE_ROW;
}

class SqliteSession final : public Session
{
public:
    explicit SqliteSession(sqlite3 *handle) : db(handle) {}
    ~SqliteSession() override { sqlite3_close_v2(db); }

    std::unique_ptr<ResultSet> execute(const QString &sql) override;
    bool isAlive() const override { return true; } // an embedded file has no link to lose
    std::vector<CatalogTable> listTables() override;
    QStringList listColumns(const CatalogTable &table) override;
    CatalogNaming naming() override;

    void createCatalogViews();

protected:
    // SQLite allows this from any thread; the running step then fails with
    // SQLITE_INTERRUPT. The lock keeps a late interrupt from reaching the
    // next statement: execute() waits for one under way before it starts.
    void interrupt(const RunCancel &forRun) override
    {
        std::lock_guard guard(interruptLock);
        if (isCurrentRun(forRun))
            sqlite3_interrupt(db);
    }

private:
    std::unique_ptr<ResultSet> fetch(sqlite3_stmt *stmt, int rc);
    void dropShadowingViews();
    std::unique_ptr<ResultSet> executeLocked(const QString &sql);
    // Takes the connection for a catalog read, after any run that wants it.
    std::unique_lock<std::mutex> catalogTurn();
    bool runWaiting() const { return runsWaiting.load() > 0; }
    sqlite3 *db;
    std::mutex interruptLock;
    // The catalog is read on this same connection (a second one would not
    // see a :memory: database or temporary tables): one user at a time, and
    // a run never waits for more than one catalog row.
    std::mutex useLock;
    std::atomic<int> runsWaiting{0};
    std::vector<const char *> catalogViews; // the ones this connection created
    bool namesObject = false;               // the statement being prepared may add a name to the main schema
};

// Told of every action while a statement is prepared: a statement that
// cannot add a table or view to the main schema is not followed by a look
// for each catalog view's name there.
int noteSchemaGrowth(void *session, int action, const char *object, const char *, const char *, const char *)
{
    const bool grows
        = action == SQLITE_CREATE_TABLE || action == SQLITE_CREATE_VIEW || action == SQLITE_CREATE_VTABLE
          || action == SQLITE_ALTER_TABLE
          // PRAGMA writable_schema and then a write of the schema table itself.
          || ((action == SQLITE_INSERT || action == SQLITE_UPDATE) && object
              && (sqlite3_stricmp(object, "sqlite_master") == 0 || sqlite3_stricmp(object, "sqlite_schema") == 0));
    if (grows)
        *static_cast<bool *>(session) = true;
    return SQLITE_OK;
}

// SQLite looks in the temp schema first, so a catalog view would hide a
// table or view of the user's with the same name.
void SqliteSession::createCatalogViews()
{
    for (const SqliteCatalogView &view : kSqliteCatalogViews) {
        if (mainHasObject(db, view.name))
            continue;
        exec(db, view.createSql);
        catalogViews.push_back(view.name);
    }
    if (!catalogViews.empty())
        sqlite3_set_authorizer(db, noteSchemaGrowth, &namesObject);
}

// After a statement that may have created a table or view: a catalog view
// of the same name gives way to it.
void SqliteSession::dropShadowingViews()
{
    for (auto it = catalogViews.begin(); it != catalogViews.end();) {
        if (mainHasObject(db, *it)) {
            exec(db, (QByteArray("DROP VIEW temp.\"") + *it + '"').constData());
            it = catalogViews.erase(it);
        } else {
            ++it;
        }
    }
}

std::unique_ptr<ResultSet> SqliteSession::execute(const QString &sql)
{
    ++runsWaiting;
    std::unique_lock guard(useLock);
    --runsWaiting;
    return executeLocked(sql);
}

std::unique_lock<std::mutex> SqliteSession::catalogTurn()
{
    for (;;) {
        while (runWaiting())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::unique_lock guard(useLock);
        if (!runWaiting())
            return guard;
    }
}

// Each schema's tables and views, read in rowid order. A run that wants the
// connection gets it at the next row: the read stops there and goes on
// behind the last rowid once the run is over. The main and temp schemas are
// both named without a schema, as the user names them.
std::vector<CatalogTable> SqliteSession::listTables()
{
    std::vector<QString> schemas;
    {
        auto turn = catalogTurn();
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_database_list", -1, &raw, nullptr) != SQLITE_OK)
            raise(db);
        Stmt list(raw);
        while (sqlite3_step(raw) == SQLITE_ROW)
            schemas.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0))));
    }
    std::vector<CatalogTable> tables;
    for (const QString &schema : schemas) {
        const bool own = schema == QLatin1String("main") || schema == QLatin1String("temp");
        QString quoted = schema;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QByteArray sql = QStringLiteral("SELECT rowid, name FROM \"%1\".sqlite_schema WHERE type IN ('table', "
                                              "'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND rowid > ?1 "
                                              "ORDER BY rowid")
                                   .arg(quoted)
                                   .toUtf8();
        sqlite3_int64 last = 0;
        for (bool done = false; !done;) {
            auto turn = catalogTurn();
            sqlite3_stmt *raw = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
                raise(db);
            Stmt stmt(raw);
            sqlite3_bind_int64(raw, 1, last);
            int rc;
            while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
                last = sqlite3_column_int64(raw, 0);
                tables.push_back({own ? QString() : schema,
                                  QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 1)))});
                if (runWaiting())
                    break;
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                raise(db);
            done = rc == SQLITE_DONE;
        }
    }
    return tables;
}

// Names are kept as written and compared without case; every word of the
// engine's own keyword list goes in quotes (most could stand bare in some
// places, but never all of them in every place).
CatalogNaming SqliteSession::naming()
{
    CatalogNaming naming;
    naming.keywords = sqliteKeywords();
    return naming;
}

QStringList SqliteSession::listColumns(const CatalogTable &table)
{
    auto turn = catalogTurn();
    sqlite3_stmt *raw = nullptr;
    // Without a schema SQLite finds the name as a statement would: temp first.
    const char *sql = table.schema.isEmpty() ? "SELECT name FROM pragma_table_info(?1) ORDER BY cid"
                                             : "SELECT name FROM pragma_table_info(?1, ?2) ORDER BY cid";
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        raise(db);
    Stmt stmt(raw);
    const QByteArray name = table.name.toUtf8();
    const QByteArray schema = table.schema.toUtf8();
    sqlite3_bind_text(raw, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    if (!table.schema.isEmpty())
        sqlite3_bind_text(raw, 2, schema.constData(), int(schema.size()), SQLITE_STATIC);
    QStringList columns;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    if (rc != SQLITE_DONE)
        raise(db);
    return columns;
}

// Binds the values to the statement's markers: a `:name` by its name, each
// `?` to the next value given for a `?`, in text order (SQLite numbers them
// so). A marker without a value stays NULL, as SQLite leaves it.
void bindMarkers(sqlite3_stmt *stmt, const BindParameters &values)
{
    if (values.empty())
        return;
    std::size_t nextPositional = 0;
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *marker = sqlite3_bind_parameter_name(stmt, i);
        const BindParameter *value = nullptr;
        if (!marker) {
            while (nextPositional < values.size() && !values[nextPositional].name.isEmpty())
                ++nextPositional;
            if (nextPositional < values.size())
                value = &values[nextPositional++];
        } else if (marker[0] == ':') {
            const QString name = QString::fromUtf8(marker + 1);
            for (const BindParameter &v : values)
                if (v.name == name) {
                    value = &v;
                    break;
                }
        }
        if (!value || value->isNull)
            continue;
        const QByteArray text = value->value.toUtf8();
        sqlite3_bind_text64(stmt, i, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
}

// Runs exactly one statement. A text with a second statement is refused
// before anything runs, as a server would refuse it.
std::unique_ptr<ResultSet> SqliteSession::executeLocked(const QString &sql)
{
    // An interrupt sent for the last statement has reached SQLite by now.
    {
        std::lock_guard guard(interruptLock);
    }
    notes = StatementNotes();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    namesObject = false;
    // The length includes the terminating NUL, which spares SQLite a copy.
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()) + 1, 0, &raw, &tail);
    Stmt stmt(raw);
    if (rc != SQLITE_OK)
        raise(db);
    if (!stmt)
        throw EDriverError(QStringLiteral("The command holds no SQL statement, only blanks or comments"),
                           SQLITE_MISUSE);
    const QByteArray rest = remainingStatement(tail);
    if (!rest.isEmpty()) {
        QString shown = QString::fromUtf8(rest.left(40)).simplified();
        throw EDriverError(QStringLiteral("Only one statement can be run at a time; more text follows "
                                          "the first one: \"%1\"")
                               .arg(shown),
                           SQLITE_ERROR);
    }
    bindMarkers(stmt.get(), parameters);
    // An interrupt that came before the first step is forgotten by SQLite
    // when the statement starts, so it is checked here.
    if (cancelPending())
        raiseInterrupted();

    const bool mayChangeSchema = !catalogViews.empty() && !sqlite3_stmt_readonly(stmt.get());
    if (sqlite3_column_count(stmt.get()) == 0) {
        int step;
        while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {}
        if (step != SQLITE_DONE)
            raise(db);
        // SQLite says nothing beside a statement; what it changed is all.
        if (countsChangedRows(sql))
            notes.affected = sqlite3_changes64(db);
        stmt.reset();
        // Read after the steps: a statement prepared again under a changed
        // schema tells again.
        if (mayChangeSchema && namesObject)
            dropShadowingViews();
        return nullptr;
    }
    const int first = sqlite3_step(stmt.get());
    if (first != SQLITE_ROW && first != SQLITE_DONE)
        raise(db);
    try {
        return fetch(stmt.get(), first);
    } catch (const EDriverError &e) {
        // The fetch stops at the row where it sees the cancel, before
        // sqlite3_interrupt reaches the step: the user sees SQLite's word.
        if (e.sqlState() == QLatin1String("HY008"))
            raiseInterrupted();
        throw;
    }
}

// Reads every row into a result set. `rc` is the result of the first step.
// Each value is read by its own type: an INTEGER or a REAL as the number
// itself (SQLite's text of a REAL has 15 digits, which loses some, and
// making it was the largest cost of the fetch), a text as SQLite's UTF-8,
// a blob as its raw bytes. SQLite types each value, not the column: a column's
// kind comes from its declared type, or else from its first value that is
// not NULL, and a value of the other sort (a blob in a text column, a
// number in a blob column) is stored as such.
std::unique_ptr<ResultSet> SqliteSession::fetch(sqlite3_stmt *stmt, int rc)
{
    const int n = sqlite3_column_count(stmt);
    std::vector<FieldDef> fields(static_cast<std::size_t>(n));
    std::vector<char> binary(static_cast<std::size_t>(n));
    std::vector<char> undecided(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        FieldDef &f = fields[std::size_t(i)];
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        if (const char *decl = sqlite3_column_decltype(stmt, i)) {
            f.kind = kindFromDeclared(decl);
            readTypeArgs(decl, f);
        } else {
            undecided[std::size_t(i)] = 1; // String until a value says otherwise
        }
        binary[std::size_t(i)] = isBinaryKind(f.kind);
    }

    ResultSetBuilder builder(std::move(fields), &progress);
    // A row's values are gathered here and stored with one call.
    std::vector<RowValue> row(static_cast<std::size_t>(n));
    while (rc == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            RowValue &out = row[std::size_t(i)];
            // One column call, then the value's own accessors: every
            // sqlite3_column_* call looks the column up anew. The value is
            // unprotected, which is fine on a connection only this thread uses.
            sqlite3_value *value = sqlite3_column_value(stmt, i);
            const int type = sqlite3_value_type(value);
            if (type == SQLITE_NULL) {
                out.sort = RowValue::Null;
                continue;
            }
            if (undecided[std::size_t(i)]) [[unlikely]] {
                const FieldKind kind = kindFromValue(type);
                builder.setFieldKind(i, kind);
                binary[std::size_t(i)] = isBinaryKind(kind);
                undecided[std::size_t(i)] = 0;
            }
            if (type == SQLITE_INTEGER) {
                out.sort = RowValue::Integer;
                out.integer = sqlite3_value_int64(value);
                continue;
            }
            if (type == SQLITE_FLOAT) {
                out.sort = RowValue::Real;
                out.real = sqlite3_value_double(value);
                continue;
            }
            const bool blob = type == SQLITE_BLOB;
            const void *p = blob ? sqlite3_value_blob(value) : static_cast<const void *>(sqlite3_value_text(value));
            const int size = sqlite3_value_bytes(value);
            if (!p) {
                if (!blob) // a value without its text: the conversion ran out of memory
                    throw EDriverError(QStringLiteral("out of memory"), SQLITE_NOMEM);
                p = ""; // a zero-length blob has no pointer
            }
            out.sort = blob == bool(binary[std::size_t(i)]) ? RowValue::Bytes : RowValue::BytesOfOtherSort;
            out.data = static_cast<const char *>(p);
            out.size = std::size_t(size);
        }
        builder.addRow(row.data());
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE)
        raise(db);
    return builder.finish();
}

// The per-user database, in the folder Qt names for this program's data.
QString defaultDatabasePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw EDriverError(QStringLiteral("Cannot create the folder for the local database: %1").arg(dir),
                           SQLITE_CANTOPEN);
    return dir + QStringLiteral("/zembrio.db");
}

bool hasSqlitePrefix(const QString &dataSource)
{
    return dataSource.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive);
}

// The file name that a SQLite Data Source names; empty for the per-user database.
QString databaseFile(const QString &dataSource)
{
    return hasSqlitePrefix(dataSource) ? dataSource.mid(7) : dataSource;
}
} // namespace

bool isSqliteDataSource(const QString &dataSource)
{
    if (dataSource.isEmpty() || dataSource == QLatin1String(":memory:")
        || dataSource.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        return true;
    for (const char *suffix : {".db", ".sqlite", ".sqlite3", ".db3"})
        if (dataSource.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Opens the database the Data Source names. A missing file is an error, so
// that a mistyped name does not open an empty database; only the per-user
// database and a source written "sqlite:<file>" are created when missing.
// User ID and Password are not used by an embedded database.
std::unique_ptr<Session> openSqliteSession(const ConnectionParams &params)
{
    QString path = databaseFile(params.dataSource);
    const bool isDefault = path.isEmpty();
    if (isDefault)
        path = defaultDatabasePath();
    const bool seed = isDefault && !QFileInfo::exists(path);
    const bool mayCreate = isDefault || hasSqlitePrefix(params.dataSource) || path == QLatin1String(":memory:");

    sqlite3 *raw = nullptr;
    const int rc
        = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                          // One thread uses a connection: no per-call locking.
                          SQLITE_OPEN_READWRITE | (mayCreate ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    auto session = std::make_unique<SqliteSession>(raw); // closes the handle on every path
    if (rc != SQLITE_OK) {
        if (!raw)
            throw EDriverError(QStringLiteral("out of memory"), rc);
        if (!mayCreate && (rc & 0xff) == SQLITE_CANTOPEN && !QFileInfo::exists(path))
            throw EDriverError(QStringLiteral("The database file %1 does not exist (a data source "
                                              "written as sqlite:%1 creates it)")
                                   .arg(path),
                               rc);
        raise(raw);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Opening is lazy: read the schema now so that a directory or a file
    // that is not a database fails here rather than at the first command.
    exec(raw, "SELECT count(*) FROM main.sqlite_master");
    if (seed) {
        try {
            exec(raw, "BEGIN");
            exec(raw, kSqliteDemoSchema);
            exec(raw, "COMMIT");
        } catch (const EDriverError &) {
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr); // the first error is the one to report
            throw;
        }
    }
    session->createCatalogViews();
    return session;
}
