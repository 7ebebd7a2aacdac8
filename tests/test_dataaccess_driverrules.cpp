// The per-driver rules: which driver family a driver file belongs to, how
// rows are fetched from it, and which errors of each family mean that the
// link to the server is gone.
#include "dataaccess/OdbcDriverRules.h"

#include <QtTest>

Q_DECLARE_METATYPE(OdbcDriverFamily)
Q_DECLARE_METATYPE(OdbcGetData)

class TestDriverRules : public QObject
{
    Q_OBJECT
private slots:
    void family_data();
    void family();
    void getData_data();
    void getData();
    void lost_data();
    void lost();
};

void TestDriverRules::family_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<OdbcDriverFamily>("family");
    QTest::newRow("psqlODBC unicode") << "psqlodbcw.so" << OdbcDriverFamily::PostgreSql;
    QTest::newRow("psqlODBC with path") << "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so"
                                        << OdbcDriverFamily::PostgreSql;
    QTest::newRow("MariaDB") << "libmaodbc.so" << OdbcDriverFamily::MariaDb;
    QTest::newRow("MySQL") << "libmyodbc8w.so" << OdbcDriverFamily::MariaDb;
    QTest::newRow("SQLite") << "libsqlite3odbc.so" << OdbcDriverFamily::Sqlite;
    QTest::newRow("Oracle") << "libsqora.so.21.1" << OdbcDriverFamily::Other;
    QTest::newRow("nothing") << "" << OdbcDriverFamily::Other;
}

void TestDriverRules::family()
{
    QFETCH(QString, file);
    QFETCH(OdbcDriverFamily, family);
    QCOMPARE(odbcDriverFamily(file), family);
}

void TestDriverRules::getData_data()
{
    QTest::addColumn<OdbcDriverFamily>("family");
    QTest::addColumn<OdbcGetData>("reported");
    QTest::addColumn<QString>("collation");
    QTest::addColumn<OdbcGetData>("used");
    const auto pg = OdbcDriverFamily::PostgreSql, maria = OdbcDriverFamily::MariaDb;
    const auto block = OdbcGetData::BlockAndBound, rows = OdbcGetData::RowByRow;
    const auto whole = OdbcGetData::WholeValueBlocks;
    // What the driver reports stands, whatever the character set.
    QTest::newRow("pg") << pg << block << "" << block;
    QTest::newRow("pg, single rows") << pg << OdbcGetData::Bound << "latin1_swedish_ci" << OdbcGetData::Bound;
    QTest::newRow("sqlite") << OdbcDriverFamily::Sqlite << rows << "" << rows;
    QTest::newRow("other") << OdbcDriverFamily::Other << block << "utf8mb4_general_ci" << block;
    // MariaDB: blocks of whole values over UTF-8 only.
    QTest::newRow("maria utf8mb4") << maria << block << "utf8mb4_general_ci" << whole;
    QTest::newRow("maria utf8mb3") << maria << block << "utf8mb3_general_ci" << whole;
    QTest::newRow("maria utf8, upper case") << maria << block << "UTF8_BIN" << whole;
    QTest::newRow("maria latin1") << maria << block << "latin1_swedish_ci" << rows;
    QTest::newRow("maria utf16") << maria << block << "utf16_general_ci" << rows;
    QTest::newRow("maria, no collation named") << maria << block << "" << rows;
}

void TestDriverRules::getData()
{
    QFETCH(OdbcDriverFamily, family);
    QFETCH(OdbcGetData, reported);
    QFETCH(QString, collation);
    QFETCH(OdbcGetData, used);
    QCOMPARE(usableGetData(family, reported, collation), used);
}

void TestDriverRules::lost_data()
{
    QTest::addColumn<OdbcDriverFamily>("family");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("native");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("lost");
    const auto pg = OdbcDriverFamily::PostgreSql, maria = OdbcDriverFamily::MariaDb, other = OdbcDriverFamily::Other;
    // Class 08 holds for every driver.
    QTest::newRow("pg communication link failure")
        << pg << "08S01" << 0 << "server closed the connection unexpectedly" << true;
    QTest::newRow("pg connection does not exist") << pg << "08003" << 0 << "" << true;
    QTest::newRow("maria communication link failure") << maria << "08S01" << 2013 << "Lost connection" << true;
    QTest::newRow("unknown driver, class 08") << other << "08S01" << 0 << "" << true;
    // psqlODBC's own.
    QTest::newRow("pg administrator or immediate shutdown") << pg << "57P01" << 7 << "terminating connection" << true;
    QTest::newRow("pg crash of another backend") << pg << "57P02" << 7 << "terminating connection" << true;
    QTest::newRow("pg cannot connect now") << pg << "57P03" << 7 << "the database system is starting up" << true;
    QTest::newRow("pg link gone unnoticed before") << pg << "HY000" << 35 << "no connection to the server\n" << true;
    QTest::newRow("pg other general error") << pg << "HY000" << 1 << "Error while executing the query" << false;
    QTest::newRow("pg syntax error") << pg << "42601" << 7 << "syntax error at or near \"selec\"" << false;
    QTest::newRow("pg query cancelled") << pg << "57014" << 7 << "canceling statement due to user request" << false;
    // MariaDB Connector/ODBC's own.
    QTest::newRow("maria server gone away") << maria << "HY000" << 2006 << "MySQL server has gone away" << true;
    QTest::newRow("maria lost during query")
        << maria << "HY000" << 2013 << "Lost connection to server during query" << true;
    QTest::newRow("maria gone away as 08S01") << maria << "08S01" << 2006 << "Server has gone away" << true;
    QTest::newRow("maria broken pipe") << maria << "HY000" << 5014 << "Write error: Broken pipe (32)" << true;
    QTest::newRow("maria query killed") << maria << "70100" << 1317 << "Query execution was interrupted" << false;
    QTest::newRow("maria other general error") << maria << "HY000" << 1105 << "Unknown error" << false;
    QTest::newRow("maria syntax error") << maria << "42000" << 1064 << "You have an error in your SQL syntax" << false;
    // One family's codes say nothing about another's.
    QTest::newRow("pg text from another driver") << maria << "HY000" << 0 << "no connection to the server" << false;
    QTest::newRow("maria code from another driver") << pg << "HY000" << 2006 << "" << false;
    QTest::newRow("pg state, unknown driver") << other << "57P01" << 0 << "terminating connection" << false;
}

void TestDriverRules::lost()
{
    QFETCH(OdbcDriverFamily, family);
    QFETCH(QString, state);
    QFETCH(int, native);
    QFETCH(QString, message);
    QFETCH(bool, lost);
    QCOMPARE(isConnectionLost(family, state, native, message), lost);
}

QTEST_GUILESS_MAIN(TestDriverRules)
#include "test_dataaccess_driverrules.moc"
