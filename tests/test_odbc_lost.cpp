// A PostgreSQL server that drops the session (its backend terminated from a
// second connection): the next command fails with the driver's error, the
// connection reports itself closed, and the next command connects afresh.
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "support/OdbcTestSetup.h"

#include <QtTest>

class TestOdbcLost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ODBC_TEST_INIT(); }
    void terminatedBackend_data();
    void terminatedBackend();
};

void TestOdbcLost::terminatedBackend_data()
{
    QTest::addColumn<QString>("nextCommand");
    QTest::newRow("query") << "select 1";
    QTest::newRow("statement without result") << "create temporary table t_gone (a integer)";
}

void TestOdbcLost::terminatedBackend()
{
    QFETCH(QString, nextCommand);
    const ConnectionParams p = OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn));
    const QString connStr = OdbcTest::connectionString(p.dataSource, p.userId, p.password);

    Connection conn;
    conn.setObjectName(QStringLiteral("ADOConnection1"));
    Command cmd;
    cmd.setObjectName(QStringLiteral("ADOCommand1"));
    cmd.setConnection(&conn);
    int connects = 0, disconnects = 0;
    conn.afterConnect = [&] { ++connects; };
    conn.afterDisconnect = [&] { ++disconnects; };
    conn.setConnectionString(connStr);
    cmd.setCommandText(QStringLiteral("select pg_backend_pid()"));
    RecordsetHandle rs = cmd.execute();
    QCOMPARE(connects, 1);
    const QString pid = rs->text(0, 0);
    QVERIFY(!pid.isEmpty());

    // A second session ends the first one's backend, as an administrator would.
    {
        std::unique_ptr<Session> admin = openOdbcSession(p);
        auto r = admin->execute(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        QCOMPARE(r->text(0, 0).toLower().left(1), QStringLiteral("1"));
        // That only sends a signal: wait until the backend has left the
        // server and its process is gone, or the next command races its exit.
        const QString still = QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid);
        QTRY_COMPARE(admin->execute(still)->text(0, 0), QStringLiteral("0"));
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    cmd.setCommandText(nextCommand);
    try {
        cmd.execute();
        QFAIL("the command ran on a terminated session");
    } catch (const EDriverError &e) {
        QVERIFY(!e.message().contains(p.password));
        QVERIFY2(e.message().contains(QLatin1String("terminat")) || e.sqlState().startsWith(QLatin1String("08")),
                 qPrintable(e.message()));
    }
    QVERIFY(!conn.connected());
    QCOMPARE(disconnects, 1);

    // The command opens the closed connection again with the string it holds.
    cmd.setCommandText(QStringLiteral("select pg_backend_pid()"));
    rs = cmd.execute();
    QCOMPARE(connects, 2);
    QVERIFY(rs->text(0, 0) != pid);
}

QTEST_GUILESS_MAIN(TestOdbcLost)
#include "test_odbc_lost.moc"
