#include "dataaccess/OdbcDriverRules.h"

#include <QFileInfo>
#include <sqlext.h>
#include <span>

namespace {

// One way a driver reports a lost link to the server. An empty state or
// message part and a native code of 0 match anything.
struct LostConnectionRule {
    const char *sqlState;
    long nativeCode;
    const char *messagePart;
};

// psqlODBC (13.02), learned by stopping, crashing and restarting the test
// server and terminating the session (test_odbc_serverloss, test_odbc_lost).
constexpr LostConnectionRule kPostgreSqlLost[] = {
    {"57P01", 0, nullptr},  // administrator or immediate shutdown ends the session
    {"57P02", 0, nullptr},  // another server process crashed: every session ends
    {"57P03", 0, nullptr},  // the server is starting up again (crash recovery)
    // libpq's text on every command once the link has gone unnoticed: the
    // driver reports no code of its own for it.
    {"HY000", 0, "no connection to the server"},
};

// MariaDB Connector/ODBC (3.1, Debian 12), learned by killing the test
// server, restarting it and ending the session with KILL (the ODBC matrix).
constexpr LostConnectionRule kMariaDbLost[] = {
    {"HY000", 2006, nullptr},  // CR_SERVER_GONE_ERROR: "MySQL server has gone away"
    {"HY000", 2013, nullptr},  // CR_SERVER_LOST: "Lost connection to server during query"
    {"70100", 1927, nullptr},  // ER_CONNECTION_KILLED: KILL of the session during a query
};

// The SQLite ODBC driver has no server to lose: no rules.

struct FamilyRules {
    OdbcDriverFamily family;
    // Parts of the driver's file name (SQL_DRIVER_NAME) that name the family.
    std::span<const char *const> fileNames;
    std::span<const LostConnectionRule> lost;
};

constexpr const char *kPostgreSqlFiles[] = {"psqlodbc"};
constexpr const char *kMariaDbFiles[] = {"maodbc", "myodbc"};
constexpr const char *kSqliteFiles[] = {"sqliteodbc", "sqlite3odbc"};

constexpr FamilyRules kFamilies[] = {
    {OdbcDriverFamily::PostgreSql, kPostgreSqlFiles, kPostgreSqlLost},
    {OdbcDriverFamily::MariaDb, kMariaDbFiles, kMariaDbLost},
    {OdbcDriverFamily::Sqlite, kSqliteFiles, {}},
};

bool matches(const LostConnectionRule &rule, const QString &sqlState, long nativeCode, const QString &message)
{
    return (!rule.sqlState || sqlState == QLatin1String(rule.sqlState))
        && (rule.nativeCode == 0 || nativeCode == rule.nativeCode)
        && (!rule.messagePart || message.contains(QLatin1String(rule.messagePart)));
}

} // namespace

OdbcDriverFamily odbcDriverFamily(const QString &driverFileName)
{
    const QString file = QFileInfo(driverFileName).fileName().toLower();
    for (const FamilyRules &f : kFamilies) {
        for (const char *part : f.fileNames) {
            if (file.contains(QLatin1String(part)))
                return f.family;
        }
    }
    return OdbcDriverFamily::Other;
}

OdbcDriverFamily odbcDriverFamily(SQLHDBC dbc)
{
    SQLCHAR name[256] = {};
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetInfo(dbc, SQL_DRIVER_NAME, name, SQLSMALLINT(sizeof name), &len);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        return OdbcDriverFamily::Other;  // then the standard's rules alone apply
    return odbcDriverFamily(QString::fromLocal8Bit(reinterpret_cast<const char *>(name)));
}

bool isConnectionLost(OdbcDriverFamily family, const QString &sqlState, long nativeCode, const QString &message)
{
    // ODBC's own class for connection errors (08S01 communication link
    // failure, 08003 no connection), used by every driver we know.
    if (sqlState.startsWith(QLatin1String("08")))
        return true;
    for (const FamilyRules &f : kFamilies) {
        if (f.family != family)
            continue;
        for (const LostConnectionRule &rule : f.lost) {
            if (matches(rule, sqlState, nativeCode, message))
                return true;
        }
    }
    return false;
}
