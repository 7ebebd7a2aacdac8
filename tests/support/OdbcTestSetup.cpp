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

QString password()
{
    QFile f(dir() + QStringLiteral("/password"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

ConnectionParams params(const QString &dsn)
{
    ConnectionParams p;
    p.provider = QStringLiteral("MSDASQL");
    p.dataSource = dsn;
    if (dsn != QLatin1String(sqliteDsn)) {
        p.userId = QString::fromLatin1(pgUser);
        p.password = password();
    }
    return p;
}

static QString quoted(const QString &v)
{
    QString q = v;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString connectionString(const QString &dsn, const QString &user, const QString &password)
{
    return QStringLiteral("Provider=MSDASQL;Persist Security Info=False;User ID=%1;Password=%2;Data Source=%3")
        .arg(quoted(user), quoted(password), quoted(dsn));
}

} // namespace OdbcTest
