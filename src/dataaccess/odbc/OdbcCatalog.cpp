// The catalog of an ODBC data source: SQLTables and SQLColumns, read value
// by value (a few thousand short names; no block fetch needed), and a
// describe's answer where the data source has no col view.
#include "dataaccess/odbc/OdbcSession.h"

#include "dataaccess/DescribeQuery.h"
#include "dataaccess/Errors.h"
#include "dataaccess/odbc/OdbcDiagnostics.h"
#include "dataaccess/ReservedWords.h"

#include <optional>
#include <utility>

namespace {
// The column's text, empty for NULL. Catalog names are short; a longer one
// is read on in further pieces.
QString textColumn(SQLHSTMT stmt, SQLUSMALLINT col)
{
    QString text;
    SQLWCHAR buffer[256];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, buffer, sizeof buffer, &ind);
        if (rc == SQL_NO_DATA || ind == SQL_NULL_DATA)
            return text;
        if (!odbcOk(rc))
            throwOdbcError(rc, SQL_HANDLE_STMT, stmt, QStringLiteral("SQLGetData"));
        // A length below zero is no length: the text would be read up to
        // a NUL that may lie past the buffer.
        if (ind < 0 && ind != SQL_NO_TOTAL)
            throw Exception(QStringLiteral("The ODBC driver reported a length of %1 bytes for a name in its catalog")
                                .arg(qint64(ind)));
        const SQLLEN room = SQLLEN(sizeof buffer) - SQLLEN(sizeof(SQLWCHAR));
        const SQLLEN bytes = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
        text += QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), qsizetype(bytes / sizeof(SQLWCHAR)));
        if (rc == SQL_SUCCESS)
            return text;
    }
}

std::u16string wide(const QString &text)
{
    return text.toStdU16String();
}

SQLWCHAR *arg(std::u16string &text)
{
    return reinterpret_cast<SQLWCHAR *>(text.data());
}

// The database the connection is in (MariaDB's current one); empty when
// the driver does not tell.
QString currentCatalog(SQLHDBC dbc)
{
    SQLWCHAR name[256] = {};
    SQLINTEGER length = 0;
    if (!odbcOk(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name - sizeof(SQLWCHAR), &length))
        || length <= 0)
        return {};
    return QString::fromUtf16(
        reinterpret_cast<const char16_t *>(name),
        qsizetype(std::min<SQLINTEGER>(length, sizeof name - sizeof(SQLWCHAR)) / sizeof(SQLWCHAR)));
}

void check(SQLRETURN rc, SQLHSTMT stmt, const char *what)
{
    if (!odbcOk(rc))
        throwOdbcError(rc, SQL_HANDLE_STMT, stmt, QString::fromLatin1(what));
}

// SQLColumns for every column of `table` in `owner` (none: wherever the
// driver looks). MariaDB's databases are the catalogs of ODBC, and it has
// no schemas; elsewhere the owner is the schema.
void askColumns(SQLHSTMT stmt, bool byCatalog, const QString &owner, const QString &table)
{
    std::u16string ownerText = wide(owner);
    std::u16string name = wide(table);
    std::u16string all = u"%";
    SQLWCHAR *catalogArg = byCatalog && !owner.isEmpty() ? arg(ownerText) : nullptr;
    SQLWCHAR *schemaArg = !byCatalog && !owner.isEmpty() ? arg(ownerText) : nullptr;
    check(SQLColumnsW(stmt, catalogArg, catalogArg ? SQL_NTS : 0, schemaArg, schemaArg ? SQL_NTS : 0, arg(name),
                      SQL_NTS, arg(all), SQL_NTS),
          stmt, "SQLColumns");
}
} // namespace

std::vector<CatalogTable> OdbcSession::listTables()
{
    OdbcHandle stmt(SQL_HANDLE_STMT, dbc->get());
    std::u16string all = u"%";
    std::u16string types = u"TABLE,VIEW";
    // Without a schema pattern psqlODBC lists the schemas on the search
    // path only; other drivers list all they have (MariaDB has none).
    const bool everySchema = family == OdbcDriverFamily::PostgreSql;
    std::u16string schemas = u"%";
    check(SQLTablesW(stmt.get(), nullptr, 0, everySchema ? arg(schemas) : nullptr, everySchema ? SQL_NTS : 0, arg(all),
                     SQL_NTS, arg(types), SQL_NTS),
          stmt.get(), "SQLTables");
    // MariaDB's databases are its schemas: its driver lists the tables of
    // all of them, each with its database as the catalog. Those of the
    // current one go without, as the user names them.
    const bool databases = family == OdbcDriverFamily::MariaDb;
    const QString current = databases ? currentCatalog(dbc->get()) : QString();
    std::vector<CatalogTable> tables;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt.get())) != SQL_NO_DATA) {
        check(rc, stmt.get(), "SQLFetch");
        CatalogTable t{textColumn(stmt.get(), databases ? 1 : 2), textColumn(stmt.get(), 3)};
        if (databases && t.schema == current)
            t.schema.clear();
        if (!t.name.isEmpty())
            tables.push_back(std::move(t));
    }
    return tables;
}

// SQLColumns takes search patterns, in which "_" and "%" of a name match
// any character: the rows are matched against the name exactly here.
QStringList OdbcSession::listColumns(const CatalogTable &table)
{
    OdbcHandle stmt(SQL_HANDLE_STMT, dbc->get());
    // On MariaDB the schema is the database, the driver's catalog; without
    // one, the current database (a table of the same name may be in others).
    const bool databases = family == OdbcDriverFamily::MariaDb;
    const QString owner = databases && table.schema.isEmpty() ? currentCatalog(dbc->get()) : table.schema;
    askColumns(stmt.get(), databases, owner, table.name);
    QStringList columns;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt.get())) != SQL_NO_DATA) {
        check(rc, stmt.get(), "SQLFetch");
        if (!owner.isEmpty() && textColumn(stmt.get(), databases ? 1 : 2) != owner)
            continue;
        if (textColumn(stmt.get(), 3) != table.name)
            continue;
        columns << textColumn(stmt.get(), 4);
    }
    return columns;
}

CatalogNaming OdbcSession::naming()
{
    CatalogNaming naming;
    SQLWCHAR quote[8] = {};
    SQLSMALLINT length = 0;
    if (odbcOk(SQLGetInfoW(dbc->get(), SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && quote[0] != u' '
        && quote[0] != 0)
        naming.quote = QChar(char16_t(quote[0]));
    SQLUSMALLINT fold = 0;
    if (odbcOk(SQLGetInfoW(dbc->get(), SQL_IDENTIFIER_CASE, &fold, sizeof fold, nullptr))) {
        if (fold == SQL_IC_UPPER)
            naming.fold = CatalogNaming::Fold::Upper;
        else if (fold == SQL_IC_LOWER)
            naming.fold = CatalogNaming::Fold::Lower;
    }
    // The PostgreSQL server folds an unquoted name to lower case, whatever
    // its driver reports.
    if (family == OdbcDriverFamily::PostgreSql)
        naming.fold = CatalogNaming::Fold::Lower;
    naming.keywords = keywords();
    return naming;
}

// What a describe shows of a column, as SQLColumns gives it.
struct OdbcSession::DescribedColumn {
    QString name;
    QString type;
    std::optional<qint64> width;
    std::optional<qint64> nullable;
    std::optional<qint64> dataType;
};

namespace {
std::optional<qint64> integerColumn(SQLHSTMT stmt, SQLUSMALLINT col)
{
    SQLBIGINT value = 0;
    SQLLEN ind = 0;
    check(SQLGetData(stmt, col, SQL_C_SBIGINT, &value, sizeof value, &ind), stmt, "SQLGetData");
    if (ind == SQL_NULL_DATA)
        return std::nullopt;
    return qint64(value);
}

bool isTextType(qint64 type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return true;
    default: return false;
    }
}

// The col view's character set: the national one for a type its engine
// names national (NCHAR, NVARCHAR, NTEXT), the database's for other text,
// none for the rest.
QString characterSetOf(const QString &typeName, std::optional<qint64> dataType)
{
    if (!dataType || !isTextType(*dataType))
        return QString();
    return typeName.startsWith(u'N', Qt::CaseInsensitive) ? QStringLiteral("NCHAR_CS") : QStringLiteral("CHAR_CS");
}
} // namespace

// Columns 1 to 17 of SQLColumns, read in their order (some drivers allow
// no other): the catalog, the schema, the table, the column's name, its
// SQL type, its type's name, its size, then whether it takes NULL.
std::vector<OdbcSession::DescribedColumn> OdbcSession::readColumns(const QString &schema, const QString &table)
{
    OdbcHandle stmt(SQL_HANDLE_STMT, dbc->get());
    askColumns(stmt.get(), family == OdbcDriverFamily::MariaDb, schema, table);
    // The name is a pattern there ("_" and "%" match any character): rows
    // of another table are passed over, and so are those of the same name
    // in a second schema of the search path, after the first.
    std::vector<DescribedColumn> columns;
    std::optional<std::pair<QString, QString>> first;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt.get())) != SQL_NO_DATA) {
        check(rc, stmt.get(), "SQLFetch");
        std::pair<QString, QString> of{textColumn(stmt.get(), 1), textColumn(stmt.get(), 2)};
        if (textColumn(stmt.get(), 3) != table)
            continue;
        if (!first)
            first = of;
        else if (*first != of)
            continue;
        DescribedColumn c;
        c.name = textColumn(stmt.get(), 4);
        c.dataType = integerColumn(stmt.get(), 5);
        c.type = textColumn(stmt.get(), 6);
        c.width = integerColumn(stmt.get(), 7);
        if (c.width && *c.width < 0)
            c.width.reset(); // psqlODBC gives -4 (no total) for bytea
        c.nullable = integerColumn(stmt.get(), 11);
        columns.push_back(std::move(c));
    }
    return columns;
}

// The describe has NAME upper-cased, quoted or not: the table is looked for
// as the engine folds an unquoted name, as it stands, in lower case, and
// then under any name of the catalog's that differs in case alone.
std::vector<OdbcSession::DescribedColumn> OdbcSession::describedColumns(const QString &name)
{
    const DescribedTable target = describedTable(name);
    if (target.table.isEmpty())
        return {};
    const auto spellings = [this](const QString &part) {
        QStringList forms = family == OdbcDriverFamily::PostgreSql ? QStringList{part.toLower(), part}
                                                                   : QStringList{part, part.toLower()};
        forms.removeDuplicates();
        return forms;
    };
    const QStringList schemas = target.schema.isEmpty() ? QStringList{QString()} : spellings(target.schema);
    for (const QString &schema : schemas)
        for (const QString &table : spellings(target.table))
            if (std::vector<DescribedColumn> columns = readColumns(schema, table); !columns.empty())
                return columns;
    for (const CatalogTable &t : listTables()) {
        if (t.name.compare(target.table, Qt::CaseInsensitive) != 0)
            continue;
        if (!target.schema.isEmpty() && !t.schema.isEmpty() && t.schema.compare(target.schema, Qt::CaseInsensitive))
            continue;
        for (const QString &schema : t.schema.isEmpty() ? schemas : QStringList{t.schema})
            if (std::vector<DescribedColumn> columns = readColumns(schema, t.name); !columns.empty())
                return columns;
    }
    return {};
}

std::unique_ptr<ResultSet> OdbcSession::describeFromCatalog(const QString &name)
{
    std::vector<FieldDef> fields(5);
    const char *const titles[] = {"Column", "Type", "Width", "Null Value", "Character Set"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i].name = QString::fromLatin1(titles[i]);
        fields[i].size = 128;
    }
    fields[2].kind = FieldKind::LargeInt;
    fields[2].size = 19;
    const std::vector<DescribedColumn> columns = describedColumns(name);
    ResultSetBuilder builder(std::move(fields), &progress);
    const auto addText = [&builder](const QString &text) {
        if (text.isNull()) {
            builder.addNull();
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        builder.addValue(utf8.constData(), std::size_t(utf8.size()));
    };
    for (const DescribedColumn &c : columns) {
        addText(c.name);
        addText(c.type);
        if (c.width)
            builder.addInteger(*c.width);
        else
            builder.addNull();
        addText(!c.nullable                   ? QString()
                : *c.nullable == SQL_NO_NULLS ? QStringLiteral("NOT NULL")
                : *c.nullable == SQL_NULLABLE ? QStringLiteral("NULL")
                                              : QString());
        addText(characterSetOf(c.type, c.dataType));
        builder.endRow();
    }
    return builder.finish();
}

// The driver's own keywords and those the engine behind it reserves, asked
// of the engine where it tells them exactly (PostgreSQL, SQLite); for the
// others the standard's reserved words as well, which quote more than
// needed but nothing too few.
QSet<QString> OdbcSession::keywords()
{
    QSet<QString> words;
    std::vector<SQLWCHAR> buffer(4096);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetInfoW(dbc->get(), SQL_KEYWORDS, buffer.data(),
                                         SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)), &length);
        if (!odbcOk(rc) || length < 0)
            break;
        const std::size_t units = std::size_t(length) / sizeof(SQLWCHAR);
        if (units < buffer.size()) {
            words.unite(
                keywordsOf(QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), qsizetype(units))));
            break;
        }
        buffer.resize(std::min<std::size_t>(units + 1, 32767 / sizeof(SQLWCHAR)));
    }
    switch (family) {
    case OdbcDriverFamily::PostgreSql: {
        // Every keyword but the unreserved ones, which stand for a name
        // wherever one may stand.
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc->get());
        std::u16string sql = u"SELECT word FROM pg_get_keywords() WHERE catcode <> 'U'";
        if (!odbcOk(SQLExecDirectW(stmt.get(), arg(sql), SQL_NTS))) {
            words.unite(odbcReservedWords()); // a server too old to tell
            break;
        }
        while (odbcOk(SQLFetch(stmt.get())))
            words.insert(textColumn(stmt.get(), 1).toLower());
        break;
    }
    case OdbcDriverFamily::Sqlite: words.unite(sqliteKeywords()); break;
    case OdbcDriverFamily::MariaDb:
        words.unite(odbcReservedWords());
        words.unite(mariaDbReservedWords());
        break;
    case OdbcDriverFamily::Oracle:
        words.unite(odbcReservedWords());
        words.unite(oracleReservedWords());
        break;
    case OdbcDriverFamily::Other: {
        words.unite(odbcReservedWords());
        SQLWCHAR name[64] = {};
        SQLSMALLINT length = 0;
        if (odbcOk(SQLGetInfoW(dbc->get(), SQL_DBMS_NAME, name, sizeof name, &length))
            && QString::fromUtf16(reinterpret_cast<const char16_t *>(name))
                   .contains(QLatin1String("Oracle"), Qt::CaseInsensitive))
            words.unite(oracleReservedWords());
        break;
    }
    }
    return words;
}
