/*
 * Points the ODBC driver manager at test configurations through ODBCSYSINI and ODBCINI, and builds
 * the matching logins. setUp() selects the PostgreSQL folder; joinMariaDb() then writes merged
 * files elsewhere and redirects both variables there. A later setUp() would point them back and
 * lose the MariaDB entries.
 */
#include "support/OdbcTestSetup.h"

#include <QFile>
#include <QFileInfo>

namespace OdbcTest {

QString dir()
{
    return qEnvironmentVariable("ZEMBRIO_TEST_ODBC_DIR");
}

QString setUp()
{
    const QString d = dir();
    if (d.isEmpty())
        return QStringLiteral(
            "ZEMBRIO_TEST_ODBC_DIR is not set: run through ctest, whose pg_start fixture prepares it");
    if (!QFileInfo::exists(d + QStringLiteral("/odbc.ini")))
        return QStringLiteral("no odbc.ini in %1: run tests/pg/pg-start %1 first").arg(d);
    qputenv("ODBCSYSINI", QFile::encodeName(d));
    qputenv("ODBCINI", QFile::encodeName(d + QStringLiteral("/odbc.ini")));
    return {};
}

// An unreadable file gives the same empty result as an empty one, so password() is then empty
// instead of failing.
static QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

static QString mariaDbDir()
{
    return qEnvironmentVariable("ZEMBRIO_TEST_MARIADB_DIR");
}

QString password()
{
    return QString::fromUtf8(fileBytes(dir() + QStringLiteral("/password")));
}

bool joinMariaDb(const QString &folder, QString *mariaDbMissing)
{
    const QString pgDir = dir(), mariaDir = mariaDbDir();
    QByteArray odbcinst = fileBytes(pgDir + QStringLiteral("/odbcinst.ini"));
    QByteArray odbc = fileBytes(pgDir + QStringLiteral("/odbc.ini"));
    QString &why = *mariaDbMissing;
    why.clear();
    if (mariaDir.isEmpty() || !QFileInfo::exists(mariaDir))
        why = QStringLiteral("MariaDB: no set-up (run through ctest, whose mariadb_start fixture makes it)");
    else if (QFileInfo::exists(mariaDir + QStringLiteral("/absent")))
        why = QStringLiteral("MariaDB: ")
              + QString::fromUtf8(fileBytes(mariaDir + QStringLiteral("/absent"))).trimmed();
    else {
        // The newline keeps the first appended section header on a line of its own, even if the
        // PostgreSQL file ends without one.
        odbcinst += '\n' + fileBytes(mariaDir + QStringLiteral("/odbcinst.ini"));
        odbc += '\n' + fileBytes(mariaDir + QStringLiteral("/odbc.ini"));
    }
    QFile inst(folder + QStringLiteral("/odbcinst.ini"));
    QFile ini(folder + QStringLiteral("/odbc.ini"));
    if (!inst.open(QIODevice::WriteOnly) || inst.write(odbcinst) != odbcinst.size() || !ini.open(QIODevice::WriteOnly)
        || ini.write(odbc) != odbc.size())
        return false;
    // Reached only once both files are written, so a failure leaves the variables as they were.
    qputenv("ODBCSYSINI", QFile::encodeName(folder));
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
    return true;
}

ConnectionParams params(const QString &dsn)
{
    ConnectionParams p;
    p.provider = QStringLiteral("MSDASQL");
    p.dataSource = dsn;
    if (dsn == QLatin1String(mariaDbDsn)) {
        p.userId = QString::fromLatin1(pgUser);
        p.password = QString::fromUtf8(fileBytes(mariaDbDir() + QStringLiteral("/password")));
    } else if (dsn != QLatin1String(sqliteDsn)) {
        // Every other DSN lands here, brokenDsn included, and gets the PostgreSQL login.
        p.userId = QString::fromLatin1(pgUser);
        p.password = password();
    }
    return p;
}

static QString quoted(const QString &v)
{
    QString q = v;
    // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString connectionString(const QString &dsn, const QString &user, const QString &password)
{
    // One arg() call with three values fills all places in a single pass, so a password such as
    // x%3 stays as typed; chained calls would put the data source into it.
    return QStringLiteral("Provider=MSDASQL;Persist Security Info=False;User ID=%1;Password=%2;Data Source=%3")
        .arg(quoted(user), quoted(password), quoted(dsn));
}

} // namespace OdbcTest
