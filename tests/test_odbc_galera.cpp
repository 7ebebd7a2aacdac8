// A three-node MariaDB Galera cluster on this machine (tests/galera/galera-start)
// reached through the window's data layer and the driver host: a data source
// with a host list connects to its first node; the node in use killed while
// a result arrives gives the lost-connection error, and the next command
// lands on another node; a node cut off from the others (no quorum) says so
// instead of looking like a lost link, and the session goes on once it is
// back; a write conflict at COMMIT comes as the server says it. Every case
// leaves the three nodes synced for the next.
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "support/OdbcTestSetup.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

QString ctlScript()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("galera/galera-ctl"));
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString quoted(QString v)
{
    return QLatin1Char('"') + v.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// What the server says while a node is outside the primary component.
const QLatin1String kNotReadyText("WSREP has not yet prepared node for application use");

// A connection and its command, as the window holds them, counting its
// openings and closings. Statements run on a thread of their own while
// `duringRun` is called again and again on this one, as the window's
// waiting loop does.
struct Db {
    Connection conn;
    Command cmd;
    int connects = 0, disconnects = 0;
    std::function<void()> duringRun;

    explicit Db(const QString &connectionString)
    {
        conn.setObjectName(QStringLiteral("ADOConnection1"));
        cmd.setObjectName(QStringLiteral("ADOCommand1"));
        cmd.setConnection(&conn);
        conn.afterConnect = [this] { ++connects; };
        conn.afterDisconnect = [this] { ++disconnects; };
        conn.waitForRun = [this](RunCancel::Kind) {
            while (!conn.awaitRun(10))
                if (duringRun)
                    duringRun();
        };
        conn.setConnectionString(connectionString);
        conn.open();
    }
    RecordsetHandle run(const QString &sql)
    {
        cmd.setCommandText(sql);
        return cmd.execute();
    }
    QString value(const QString &sql)
    {
        RecordsetHandle rs = run(sql);
        return rs && rs->recordCount() > 0 ? rs->text(0, 0) : QString();
    }
    // The error the statement ends with; empty state and message if none.
    EDriverError failure(const QString &sql)
    {
        try {
            run(sql);
        } catch (const EDriverError &e) {
            return e;
        }
        return EDriverError(QString(), 0);
    }
};

} // namespace

class TestOdbcGalera : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // An error a case did not expect fails it with its message.
    void hostList()
    {
        OdbcTest::guarded([this] { hostListCase(); });
    }
    void nodeKilledDuringFetch()
    {
        OdbcTest::guarded([this] { nodeKilledDuringFetchCase(); });
    }
    void nodeWithoutQuorum()
    {
        OdbcTest::guarded([this] { nodeWithoutQuorumCase(); });
    }
    void writeConflictAtCommit()
    {
        OdbcTest::guarded([this] { writeConflictAtCommitCase(); });
    }

private:
    void hostListCase();
    void nodeKilledDuringFetchCase();
    void nodeWithoutQuorumCase();
    void writeConflictAtCommitCase();
    QString connectionString(const char *dsn) const
    {
        return QStringLiteral("Provider=MSDASQL;Persist Security Info=False;User ID=%1;Password=%2;Data Source=%3")
            .arg(quoted(QStringLiteral("zembrio")), quoted(password), quoted(QLatin1String(dsn)));
    }
    bool nodeCtl(const char *what, const QString &node)
    {
        // node1 .. node3, as the nodes are named
        return QProcess::execute(QStringLiteral("bash"), {ctlScript(), dir, QLatin1String(what), node.right(1)}) == 0;
    }
    // Waits until the node that `db` is on reports the state.
    static bool waitForStatus(Db &db, const char *variable, const char *value);

    QString dir;
    QString password;
};

void TestOdbcGalera::initTestCase()
{
    dir = qEnvironmentVariable("ZEMBRIO_TEST_GALERA_DIR");
    QVERIFY2(!dir.isEmpty(), "ZEMBRIO_TEST_GALERA_DIR is not set: run through ctest, whose galera_start fixture "
                             "starts the cluster");
    if (QFileInfo::exists(dir + QStringLiteral("/absent")))
        QSKIP(qPrintable(QStringLiteral("Galera cluster: ") + readFile(dir + QStringLiteral("/absent")).trimmed()));
    QVERIFY2(QFileInfo::exists(dir + QStringLiteral("/odbc.ini")), "no cluster: galera-start did not finish");
    qputenv("ODBCSYSINI", QFile::encodeName(dir));
    qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/odbc.ini")));
    password = readFile(dir + QStringLiteral("/password"));
    QVERIFY(!password.isEmpty());
}

bool TestOdbcGalera::waitForStatus(Db &db, const char *variable, const char *value)
{
    // SHOW, which a node without quorum still answers.
    const QString sql = QStringLiteral("show global status like '%1'").arg(QLatin1String(variable));
    for (int i = 0; i < 600; ++i) {
        RecordsetHandle rs = db.run(sql);
        if (rs && rs->recordCount() == 1 && rs->text(0, 1) == QLatin1String(value))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The host list connects to its first node, which is one of three synced
// members; what is written there is read on another node.
void TestOdbcGalera::hostListCase()
{
    Db first(connectionString("zembrio_galera"));
    QCOMPARE(first.connects, 1);
    QCOMPARE(first.value(QStringLiteral("select @@wsrep_node_name")), QStringLiteral("node1"));
    QCOMPARE(first.value(QStringLiteral("select variable_value from information_schema.global_status "
                                        "where variable_name = 'wsrep_cluster_size'")),
             QStringLiteral("3"));
    first.run(QStringLiteral("create or replace table t_hosts (id int primary key, v varchar(20))"));
    first.run(QStringLiteral("insert into t_hosts values (1, 'from node1')"));

    Db second(connectionString("zembrio_galera_2"));
    QCOMPARE(second.value(QStringLiteral("select @@wsrep_node_name")), QStringLiteral("node2"));
    second.run(QStringLiteral("set session wsrep_sync_wait = 1")); // read what the cluster has committed
    QCOMPARE(second.value(QStringLiteral("select v from t_hosts where id = 1")), QStringLiteral("from node1"));
}

// The node in use is killed while the rows arrive: the command fails with
// the driver's lost-connection error, the connection closes, and the next
// command connects again through the host list, to another node.
// Connector/ODBC 3.1.15 reads the whole result from the server inside
// SQLExecDirect, with NO_CACHE and a forward-only cursor as well (it has no
// streamed result yet), so that is where the fetch is cut off.
void TestOdbcGalera::nodeKilledDuringFetchCase()
{
    Db db(connectionString("zembrio_galera"));
    const QString node = db.value(QStringLiteral("select @@wsrep_node_name"));
    QVERIFY(!node.isEmpty());
    // Half the rows, then the server waits: the kill lands while the
    // driver reads the result.
    const QString sql = QStringLiteral("select seq, if(seq = 100000, sleep(60), 0) as pause, repeat('x', 200) as pad "
                                       "from seq_1_to_200000");
    Db watch(connectionString("zembrio_galera")); // on the same first node
    QCOMPARE(watch.value(QStringLiteral("select @@wsrep_node_name")), node);

    bool killed = false;
    auto restart = qScopeGuard([&] {
        if (killed)
            nodeCtl("start", node); // for the next case, whatever became of this one
    });
    db.duringRun = [&] {
        if (killed)
            return;
        // The server has sent the first half and sleeps.
        if (watch.value(QStringLiteral("select count(*) from information_schema.processlist "
                                       "where state = 'User sleep' and info like 'select seq%'"))
            == QLatin1String("1")) {
            killed = nodeCtl("kill", node);
        }
    };
    const EDriverError e = db.failure(sql);
    db.duringRun = nullptr;
    QVERIFY2(killed, "the node was not killed during the fetch");
    qInfo("%s (native %ld): %s", qPrintable(e.sqlState()), e.nativeCode(), qPrintable(e.message()));
    QVERIFY2(!e.message().isEmpty(), "the fetch ended without an error");
    QVERIFY2(e.message().contains(QLatin1String("Lost connection to server during query")), qPrintable(e.message()));
    QVERIFY(!e.message().contains(password));
    QVERIFY2(!db.conn.connected(), "a lost node left the connection open");
    QCOMPARE(db.disconnects, 1);

    // The next command opens the connection again, on a node that lives.
    const QString now = db.value(QStringLiteral("select @@wsrep_node_name"));
    QCOMPARE(db.connects, 2);
    QVERIFY2(!now.isEmpty() && now != node, qPrintable(now));
    QCOMPARE(db.value(QStringLiteral("select count(*) from seq_1_to_10000")), QStringLiteral("10000"));

    killed = false;
    QVERIFY2(nodeCtl("start", node), "the killed node did not rejoin");
}

// The node in use cut off from the other two has no quorum: a statement
// there fails with 08S01 like a lost link, but the server answered. The
// message says what is wrong, in words and with the server's text, and the
// connection stays open; once the node is back, the same session works.
void TestOdbcGalera::nodeWithoutQuorumCase()
{
    Db db(connectionString("zembrio_galera"));
    db.run(QStringLiteral("create or replace table t_quorum (id int primary key)"));
    db.run(QStringLiteral("insert into t_quorum values (1), (2)"));
    Db admin(connectionString("zembrio_galera")); // on the same node
    const QString node = admin.value(QStringLiteral("select @@wsrep_node_name"));
    QCOMPARE(db.value(QStringLiteral("select @@wsrep_node_name")), node);

    auto rejoin = qScopeGuard([&] {
        // For the next case, whatever became of this one; a guard must not throw.
        try {
            admin.run(QStringLiteral("set global wsrep_provider_options = 'gmcast.isolate=0'"));
            QVERIFY2(waitForStatus(admin, "wsrep_local_state_comment", "Synced"), "the node did not rejoin");
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.message()));
        }
    });
    admin.run(QStringLiteral("set global wsrep_provider_options = 'gmcast.isolate=1'"));
    QVERIFY2(waitForStatus(admin, "wsrep_cluster_status", "non-Primary"), "the node kept its quorum");

    const EDriverError e = db.failure(QStringLiteral("select count(*) from t_quorum"));
    qInfo("%s (native %ld): %s", qPrintable(e.sqlState()), e.nativeCode(), qPrintable(e.message()));
    QCOMPARE(e.sqlState(), QStringLiteral("08S01"));
    QCOMPARE(e.nativeCode(), 1047L);
    QVERIFY2(e.message().startsWith(QLatin1String("The cluster node is not part of a primary component and not "
                                                  "ready for use; the server says: ")),
             qPrintable(e.message()));
    QVERIFY2(e.message().endsWith(kNotReadyText), qPrintable(e.message()));
    QVERIFY2(db.conn.connected(), "a node without quorum was taken for a lost connection");
    QCOMPARE(db.disconnects, 0);

    rejoin.dismiss();
    admin.run(QStringLiteral("set global wsrep_provider_options = 'gmcast.isolate=0'"));
    QVERIFY2(waitForStatus(admin, "wsrep_local_state_comment", "Synced"), "the node did not rejoin");
    QCOMPARE(db.value(QStringLiteral("select count(*) from t_quorum")), QStringLiteral("2"));
    QCOMPARE(db.connects, 1);
}

// Two nodes change the same row: the transaction still open on the first
// loses at its COMMIT to the one the second committed, and the error comes
// as the server words it (40001, 1213). Both sessions go on, and the row
// holds the winner's value on both nodes.
void TestOdbcGalera::writeConflictAtCommitCase()
{
    Db a(connectionString("zembrio_galera"));
    Db b(connectionString("zembrio_galera_2"));
    QVERIFY(a.value(QStringLiteral("select @@wsrep_node_name")) != b.value(QStringLiteral("select @@wsrep_node_name")));
    a.run(QStringLiteral("create or replace table t_conflict (id int primary key, v int)"));
    a.run(QStringLiteral("insert into t_conflict values (1, 0)"));
    b.run(QStringLiteral("set session wsrep_sync_wait = 15")); // see what a committed before acting
    QCOMPARE(b.value(QStringLiteral("select v from t_conflict where id = 1")), QStringLiteral("0"));

    a.run(QStringLiteral("start transaction"));
    a.run(QStringLiteral("update t_conflict set v = 1 where id = 1"));
    b.run(QStringLiteral("update t_conflict set v = 2 where id = 1"));
    const EDriverError e = a.failure(QStringLiteral("commit"));
    qInfo("%s (native %ld): %s", qPrintable(e.sqlState()), e.nativeCode(), qPrintable(e.message()));
    QCOMPARE(e.sqlState(), QStringLiteral("40001"));
    QCOMPARE(e.nativeCode(), 1213L);
    // The driver's own prefix, then the server's text as it is.
    QVERIFY2(e.message().startsWith(QLatin1String("[ma-")), qPrintable(e.message()));
    QVERIFY2(e.message().endsWith(QLatin1String("]Deadlock found when trying to get lock; try restarting transaction")),
             qPrintable(e.message()));
    QVERIFY(a.conn.connected());
    QVERIFY(b.conn.connected());
    QCOMPARE(a.disconnects + b.disconnects, 0);

    a.run(QStringLiteral("set session wsrep_sync_wait = 15"));
    QCOMPARE(a.value(QStringLiteral("select v from t_conflict where id = 1")), QStringLiteral("2"));
    // Tried again, the transaction goes through.
    a.run(QStringLiteral("start transaction"));
    a.run(QStringLiteral("update t_conflict set v = v + 1 where id = 1"));
    a.run(QStringLiteral("commit"));
    QCOMPARE(b.value(QStringLiteral("select v from t_conflict where id = 1")), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestOdbcGalera)
#include "test_odbc_galera.moc"
