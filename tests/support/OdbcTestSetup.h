#pragma once

#include "dataaccess/Errors.h"
#include "dataaccess/Session.h"

#include <QString>
#include <QTest>

// The private ODBC configuration that tests/pg/pg-start wrote into the
// folder named by ZEMBRIO_TEST_ODBC_DIR. Call odbcTestSetUp() before the
// first ODBC call: it points the driver manager at that folder.
namespace OdbcTest {

// Empty on success, otherwise why the set-up is missing.
QString setUp();

QString dir();
// The test user's password; never print it.
QString password();

inline const char *pgDsn = "zembrio_pg";
inline const char *sqliteDsn = "zembrio_sqlite";
inline const char *brokenDsn = "zembrio_broken";
inline const char *pgUser = "zembrio";
inline const char *mariaDbDsn = "zembrio_mariadb";

// Runs a case whose database calls may raise: an error fails the case with
// its message instead of ending the whole test program.
template <typename F>
void guarded(F f)
{
    try {
        f();
    } catch (const Exception &e) {
        QFAIL(qPrintable(QStringLiteral("unexpected error: ") + e.message()));
    }
}

// Joins the MariaDB set-up that tests/mariadb/mariadb-start wrote into the
// folder named by ZEMBRIO_TEST_MARIADB_DIR to the PostgreSQL one: both
// configurations go into `folder`, where the driver manager is pointed
// next. False when the files could not be written; `mariaDbMissing` is
// empty when MariaDB is there, otherwise says why not (its DSN is then
// missing). After setUp().
bool joinMariaDb(const QString &folder, QString *mariaDbMissing);

// Parameters for a DSN: PostgreSQL and MariaDB get their test user and
// password, the SQLite DSN needs none.
ConnectionParams params(const QString &dsn);

// The program's connection string for the DSN, each value quoted.
QString connectionString(const QString &dsn, const QString &user, const QString &password);

} // namespace OdbcTest

// Fails the current test function when the set-up is missing.
#define ODBC_TEST_INIT()                                                                                               \
    do {                                                                                                               \
        const QString why_ = OdbcTest::setUp();                                                                        \
        if (!why_.isEmpty())                                                                                           \
            QFAIL(qPrintable(why_));                                                                                   \
    } while (false)
