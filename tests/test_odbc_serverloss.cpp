// The PostgreSQL server lost under an open connection: stopped at once
// (pg_ctl stop -m immediate) while idle, during a query and during a large
// fetch, or restarted after another session's backend crashed. Each time the
// command fails with the driver's error, the connection reports itself
// closed, and once the server is back the next command connects afresh.
// These tests stop and start a throwaway cluster of their own, so the
// shared one of the other ODBC tests stays up.
//
// The large fetch is cut off with psqlODBC's UseDeclareFetch=0 and =1: the
// latter's driver dies with a segmentation fault about one round in four,
// which now costs its host process and the connection, nothing more.
// ZEMBRIO_SERVERLOSS_REPEAT sets how often the large fetch is cut off
// (default 8 for each setting; each round takes a few seconds).
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "dataaccess/Session.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <signal.h>
#include <thread>

namespace {

QString scriptDir()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("pg"));
}

bool runScript(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("bash"), args) == 0;
}

// Runs f after the delay on a thread of its own; joined on destruction.
class Later
{
public:
    template <typename F>
    Later(std::chrono::milliseconds delay, F f)
        : t([delay, f] {
              std::this_thread::sleep_for(delay);
              f();
          })
    {}
    ~Later() { t.join(); }

private:
    std::thread t;
};

} // namespace

class TestOdbcServerLoss : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lost_data();
    void lost();
    void largeFetchCutOff_data();
    void largeFetchCutOff();

private:
    bool serverCtl(const char *what)
    {
        return runScript({scriptDir() + QStringLiteral("/pg-ctl"), dir, QLatin1String(what)});
    }
    // Until the server takes logins again (after crash recovery).
    bool waitForServer();
    void openConnection();
    QString run(const QString &sql); // the first value of the result
    void expectLostThenBack(const std::function<bool()> &lose, int delayMs, const QString &sql, bool startAgain);

    QString dir;
    QString connStr;
    ConnectionParams params;
    std::unique_ptr<Connection> conn;
    std::unique_ptr<Command> cmd;
    int connects = 0, disconnects = 0;
    int driverCrashes = 0; // rounds in which the driver's host died
};

void TestOdbcServerLoss::initTestCase()
{
    // A fixed folder next to the shared cluster's: should this test die, the
    // next run's pg-start stops and removes what it left.
    const QString shared = qEnvironmentVariable("ZEMBRIO_TEST_ODBC_DIR");
    QVERIFY2(!shared.isEmpty(), "ZEMBRIO_TEST_ODBC_DIR is not set: run through ctest");
    dir = shared + QStringLiteral("-loss");
    QVERIFY2(runScript({scriptDir() + QStringLiteral("/pg-start"), dir}), "pg-start failed");
    qputenv("ODBCSYSINI", QFile::encodeName(dir));
    qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/odbc.ini")));
    QFile pw(dir + QStringLiteral("/password"));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    params.dataSource = QStringLiteral("zembrio_pg");
    params.userId = QStringLiteral("zembrio");
    params.password = QString::fromUtf8(pw.readAll());
    auto quoted = [](QString v) {
        return QLatin1Char('"') + v.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    connStr = QStringLiteral("Provider=MSDASQL;Persist Security Info=False;User ID=%1;Password=%2;Data Source=%3")
                  .arg(quoted(params.userId), quoted(params.password), quoted(params.dataSource));

    // The same server with psqlODBC's declared-cursor fetch.
    QFile ini(dir + QStringLiteral("/odbc.ini"));
    QVERIFY(ini.open(QIODevice::ReadWrite));
    const QByteArray all = ini.readAll();
    const qsizetype start = all.indexOf("[zembrio_pg]");
    const qsizetype end = all.indexOf("\n\n", start);
    QVERIFY(start >= 0 && end > start);
    QByteArray declare = all.mid(start, end - start);
    declare.replace("[zembrio_pg]", "[zembrio_pg_declare]").replace("UseDeclareFetch=0", "UseDeclareFetch=1");
    ini.write("\n" + declare + "\n");
}

void TestOdbcServerLoss::cleanupTestCase()
{
    cmd.reset();
    conn.reset();
    if (!dir.isEmpty())
        runScript({scriptDir() + QStringLiteral("/pg-stop"), dir});
}

bool TestOdbcServerLoss::waitForServer()
{
    for (int i = 0; i < 300; ++i) {
        try {
            openOdbcSession(params);
            return true;
        } catch (const Exception &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return false;
}

void TestOdbcServerLoss::openConnection()
{
    cmd.reset();
    conn = std::make_unique<Connection>();
    conn->setObjectName(QStringLiteral("ADOConnection1"));
    cmd = std::make_unique<Command>();
    cmd->setObjectName(QStringLiteral("ADOCommand1"));
    cmd->setConnection(conn.get());
    connects = disconnects = 0;
    conn->afterConnect = [this] { ++connects; };
    conn->afterDisconnect = [this] { ++disconnects; };
    conn->setConnectionString(connStr);
    conn->open();
}

QString TestOdbcServerLoss::run(const QString &sql)
{
    cmd->setCommandText(sql);
    RecordsetHandle rs = cmd->execute();
    return rs && rs->recordCount() > 0 ? rs->text(0, 0) : QString();
}

// Opens the connection, loses the server with lose() (at once, or after
// the delay on a thread of its own while sql runs), and checks the failure,
// the closed connection and the reconnect by the next command once the
// server is back.
void TestOdbcServerLoss::expectLostThenBack(const std::function<bool()> &lose, int delayMs, const QString &sql,
                                            bool startAgain)
{
    openConnection();
    QCOMPARE(connects, 1);
    const QString pid = run(QStringLiteral("select pg_backend_pid()"));
    QString state, message;
    std::atomic<bool> lost{false};
    bool started = !startAgain;
    auto restart = qScopeGuard([&] {
        if (!started)
            serverCtl("start"); // for the next case, whatever became of this one
    });
    try {
        std::optional<Later> later;
        if (delayMs < 0)
            lost = lose();
        else
            later.emplace(std::chrono::milliseconds(delayMs), [&] { lost = lose(); });
        run(sql);
    } catch (const EDriverError &e) {
        state = e.sqlState();
        message = e.message();
    }
    QVERIFY2(lost, "could not take the server away");
    QVERIFY2(!state.isEmpty() || !message.isEmpty(), "the command ended before the server went away");
    QVERIFY(!message.contains(params.password));
    qInfo("lost with %s: %s", qPrintable(state), qPrintable(message.left(100).simplified()));
    if (message.startsWith(QLatin1String("The ODBC driver stopped unexpectedly")))
        ++driverCrashes;
    QVERIFY2(!conn->connected(), qPrintable(state + QLatin1Char(' ') + message));
    QCOMPARE(disconnects, 1);

    if (startAgain) {
        started = true;
        QVERIFY(serverCtl("start"));
    }
    QVERIFY(waitForServer());
    // The next command opens the closed connection again.
    const QString newPid = run(QStringLiteral("select pg_backend_pid()"));
    QCOMPARE(connects, 2);
    QVERIFY(newPid != pid);
}

void TestOdbcServerLoss::lost_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("sql");
    const QString slow = QStringLiteral("select pg_sleep(20)");
    // Stopped while idle: a case of test_odbc_matrix, for every driver.
    QTest::newRow("stopped during a query") << "stop" << 500 << slow;
    QTest::newRow("another backend crashed while idle") << "crash" << -1 << "select 1";
    QTest::newRow("another backend crashed during a query") << "crash" << 500 << slow;
}

// Both ways of losing the server: an immediate stop (SQLSTATE 57P01 while
// busy) and the end of another session's backend by a crash, which makes
// the server end every session (57P02) and start afresh.
void TestOdbcServerLoss::lost()
{
    QFETCH(QString, how);
    QFETCH(int, delayMs);
    QFETCH(QString, sql);
    QVERIFY(waitForServer());
    if (how == QLatin1String("stop")) {
        expectLostThenBack([this] { return serverCtl("stop"); }, delayMs, sql, true);
        return;
    }
    std::unique_ptr<Session> other = openOdbcSession(params);
    const pid_t victim = pid_t(other->execute(QStringLiteral("select pg_backend_pid()"))->text(0, 0).toLong());
    QVERIFY(victim > 0);
    // The server ends the other sessions a moment after the crash: an idle
    // one is given that moment before its command.
    expectLostThenBack(
        [victim, delayMs] {
            const bool killed = ::kill(victim, SIGKILL) == 0;
            if (delayMs < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return killed;
        },
        delayMs, sql, false);
}

// A large fetch cut off by an immediate stop, a few times over at varying
// points: the command fails with the driver's error instead of taking the
// process down, and the next command after the restart works.
void TestOdbcServerLoss::largeFetchCutOff_data()
{
    QTest::addColumn<QString>("dataSource");
    QTest::newRow("UseDeclareFetch=0") << QStringLiteral("zembrio_pg");
    QTest::newRow("UseDeclareFetch=1") << QStringLiteral("zembrio_pg_declare");
}

void TestOdbcServerLoss::largeFetchCutOff()
{
    QFETCH(QString, dataSource);
    const QString shared = connStr;
    auto restore = qScopeGuard([&] { connStr = shared; });
    connStr.replace(QStringLiteral("Data Source=\"zembrio_pg\""), QStringLiteral("Data Source=\"%1\"").arg(dataSource));
    const int rounds = qEnvironmentVariableIsSet("ZEMBRIO_SERVERLOSS_REPEAT")
                           ? qEnvironmentVariableIntValue("ZEMBRIO_SERVERLOSS_REPEAT")
                           : 8;
    // Far more rows than arrive before the stop, even on a quick machine.
    // With UseDeclareFetch=1 about one round in four crashes the driver.
    const QString big = QStringLiteral("select g, repeat(md5(g::text), 5) from generate_series(1, 3000000) g");
    driverCrashes = 0;
    for (int round = 0; round < rounds; ++round) {
        const int delayMs = 300 + (round * 397) % 1200;
        expectLostThenBack([this] { return serverCtl("stop"); }, delayMs, big, true);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo("%s: the driver crashed in %d of %d rounds; each cost only the connection", qPrintable(dataSource),
          driverCrashes, rounds);
}

QTEST_GUILESS_MAIN(TestOdbcServerLoss)
#include "test_odbc_serverloss.moc"
