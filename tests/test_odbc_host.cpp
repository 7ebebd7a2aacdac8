// The window and its driver hosts with the real drivers: after a connect and
// a query the window has loaded no driver, and the host's command line and
// environment hold no password; a login to a MariaDB server frozen with
// SIGSTOP (whose driver waits for the greeting without limit) is ended by
// Esc at once and by the login timeout, each leaving no host behind; a
// statement the driver refuses leaves the connection able to answer the
// next one; the window has no more threads during a hosted fetch than when
// idle.
#include "app/frmMainU.h"
#include "dataaccess/CatalogCache.h"
#include "dataaccess/Connection.h"
#include "dataaccess/host/OdbcHostSession.h"
#include "dataaccess/host/HostProcess.h"
#include "support/DuringRun.h"
#include "support/HostProcesses.h"
#include "support/OdbcTestSetup.h"
#include "support/RunWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <atomic>
#include <csignal>
#include <thread>

namespace {
const QString kConnecting = QStringLiteral("Connecting... (Esc cancels)");

// Gives an empty array both for a file that can't be opened and for an empty one, so callers that
// rely on the content check for emptiness themselves.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool connectTo(TfrmMain *w, const QString &user, const QString &password, const QString &dsn)
{
    return RunWindow::connectThroughDialog(w, {user, password, dsn});
}
} // namespace

class TestOdbcHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowLoadsNoDriver_data();
    void windowLoadsNoDriver();
    void frozenMariaDbLogin_data();
    void frozenMariaDbLogin();
    void refusedThenQuery_data();
    void refusedThenQuery();
    void hostsCloseByThemselvesAtDisconnect();
    void spilledFetchShowsItsDiskFigure();
    void windowSideFailureKeepsTheConnection();
    void hostedFetchStartsNoThread_data();
    void hostedFetchStartsNoThread();

private:
    // Holds the merged ini files that the environment points to from initTestCase on, so the
    // folder has to last as long as the test object.
    QTemporaryDir iniDir;
    QString mariaDir;
    bool haveMariaDb = false;
    bool haveSqliteDriver = false;
};

void TestOdbcHost::initTestCase()
{
    ODBC_TEST_INIT();
    QByteArray odbcinst = readAll(OdbcTest::dir() + QStringLiteral("/odbcinst.ini"));
    QByteArray odbc = readAll(OdbcTest::dir() + QStringLiteral("/odbc.ini"));
    mariaDir = qEnvironmentVariable("ZEMBRIO_TEST_MARIADB_DIR");
    haveMariaDb = !mariaDir.isEmpty() && QFileInfo::exists(mariaDir + QStringLiteral("/odbc.ini"))
                  && !QFileInfo::exists(mariaDir + QStringLiteral("/absent"));
    if (haveMariaDb) {
        odbcinst += '\n' + readAll(mariaDir + QStringLiteral("/odbcinst.ini"));
        odbc += '\n' + readAll(mariaDir + QStringLiteral("/odbc.ini"));
    }
    const QRegularExpression sqliteLib(QStringLiteral(R"(\[SQLite3\][^\[]*Driver=(\S+))"));
    haveSqliteDriver = QFileInfo::exists(sqliteLib.match(QString::fromUtf8(odbcinst)).captured(1));
    // The same server with psqlODBC's declared-cursor fetch, whose rows come
    // a batch at a time.
    const qsizetype pgStart = odbc.indexOf("[zembrio_pg]");
    const qsizetype pgEnd = odbc.indexOf("\n\n", pgStart);
    if (pgStart >= 0 && pgEnd > pgStart) {
        QByteArray declare = odbc.mid(pgStart, pgEnd - pgStart);
        declare.replace("[zembrio_pg]", "[zembrio_pg_declare]").replace("UseDeclareFetch=0", "UseDeclareFetch=1");
        odbc += "\n" + declare + "\n";
    }
    QFile inst(iniDir.filePath(QStringLiteral("odbcinst.ini")));
    QFile ini(iniDir.filePath(QStringLiteral("odbc.ini")));
    QVERIFY(inst.open(QIODevice::WriteOnly) && inst.write(odbcinst) == odbcinst.size());
    QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(odbc) == odbc.size());
    inst.close();
    ini.close();
    qputenv("ODBCSYSINI", QFile::encodeName(iniDir.path()));
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
}

void TestOdbcHost::windowLoadsNoDriver_data()
{
    QTest::addColumn<QString>("dsn");
    QTest::newRow("PostgreSQL") << QStringLiteral("zembrio_pg");
    QTest::newRow("MariaDB") << QStringLiteral("zembrio_mariadb");
    QTest::newRow("SQLite") << QStringLiteral("zembrio_sqlite");
}

void TestOdbcHost::windowLoadsNoDriver()
{
    QFETCH(QString, dsn);
    QString user, password;
    if (dsn == QLatin1String("zembrio_pg")) {
        const ConnectionParams p = OdbcTest::params(dsn);
        user = p.userId;
        password = p.password;
    } else if (dsn == QLatin1String("zembrio_mariadb")) {
        if (!haveMariaDb)
            QSKIP("MariaDB: no set-up");
        user = QStringLiteral("zembrio");
        // Taken as it stands, without trimming, so the file has to hold the password and nothing
        // else, not even a line end.
        password = QString::fromUtf8(readAll(mariaDir + QStringLiteral("/password")));
    } else {
        if (!haveSqliteDriver)
            QSKIP("SQLite: the SQLite ODBC driver is not installed");
        user = QStringLiteral("scott");
        password = QStringLiteral("sqlite-Pw-5k"); // unused by the driver, but sent to the host all the same
    }
    {
        // The inner block destroys the window before the wait for its hosts to end.
        RunWindow w(RunWindow::Login{user, password, dsn});
        w.run(QStringLiteral("select 1"));
        QCOMPARE(w.gridRows(), 1);

        const QByteArray maps = readAll(QStringLiteral("/proc/self/maps"));
        // An empty read would let the search for driver names pass without having looked at
        // anything.
        QVERIFY(!maps.isEmpty());
        for (const char *driver : {"psqlodbc", "libmaodbc", "libsqlite3odbc"})
            QVERIFY2(!maps.contains(driver), driver);

        // The connection's host, and the catalog's own once it has started.
        const QList<pid_t> hosts = HostProcesses::running();
        QVERIFY(hosts.size() == 1 || hosts.size() == 2);
        bool driverInAHost = false;
        for (const pid_t host : hosts) {
            const QByteArray cmdline = readAll(QStringLiteral("/proc/%1/cmdline").arg(host));
            const QByteArray environ = readAll(QStringLiteral("/proc/%1/environ").arg(host));
            QVERIFY(!cmdline.isEmpty());
            QVERIFY(!environ.isEmpty());
            // The password is looked for as UTF-8 and as the raw bytes of its UTF-16 form, two per
            // code unit: the 12 characters of the SQLite one make 24 bytes. fromRawData copies
            // nothing, so password must stay unchanged during the loop.
            for (const QByteArray &secret :
                 {password.toUtf8(),
                  QByteArray::fromRawData(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)}) {
                QVERIFY(!cmdline.contains(secret));
                QVERIFY(!environ.contains(secret));
            }
            // The hosts' own maps do hold the driver.
            driverInAHost = driverInAHost || readAll(QStringLiteral("/proc/%1/maps").arg(host)).contains("odbc");
        }
        // One host with the driver mapped is enough. It shows that the query went through a driver
        // outside the window's process.
        QVERIFY(driverInAHost);
    }
    // Leftover hosts would also upset the next row, which expects one or two in all.
    QTRY_VERIFY_WITH_TIMEOUT(HostProcesses::running().isEmpty(), 30000);
}

void TestOdbcHost::frozenMariaDbLogin_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("login timeout") << false;
}

// Both rows freeze the server before connecting and expect a failed login; they differ in what
// ends it. The server is then woken and the same window has to connect.
void TestOdbcHost::frozenMariaDbLogin()
{
    QFETCH(bool, escape);
    if (!haveMariaDb)
        QSKIP("MariaDB: no set-up");
    const QString env = QString::fromUtf8(readAll(mariaDir + QStringLiteral("/mariadb.env")));
    const QRegularExpression socket(QStringLiteral("MARIADB_SOCKET=(\\S+)"));
    // The pid file is looked for in the socket's folder: /tmp/m/s.sock leads to
    // /tmp/m/mariadbd.pid.
    const QString serverDir = QFileInfo(socket.match(env).captured(1)).absolutePath();
    const pid_t server = pid_t(readAll(serverDir + QStringLiteral("/mariadbd.pid")).trimmed().toInt());
    // A missing or unreadable pid file gives 0, and kill with pid 0 would stop the test's own
    // process group.
    QVERIFY(server > 0);
    const QString password = QString::fromUtf8(readAll(mariaDir + QStringLiteral("/password")));

    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The server runs under runuser, which stops itself when its child
    // stops and waits for a SIGCONT of its own: without one it would never
    // reap the server, and the next test could not stop it.
    const QRegularExpression ppidLine(QStringLiteral("PPid:\\s*(\\d+)"));
    const pid_t parent = pid_t(
        ppidLine.match(QString::fromUtf8(readAll(QStringLiteral("/proc/%1/status").arg(server)))).captured(1).toInt());
    const auto resumeServer = [server, parent] {
        ::kill(server, SIGCONT);
        // Leaves out 0, which an unmatched PPid line gives, and 1, the init process.
        if (parent > 1)
            ::kill(parent, SIGCONT);
    };
    QVERIFY(::kill(server, SIGSTOP) == 0);
    // A failing check returns from the function early; the guard still wakes the server then.
    auto resume = qScopeGuard(resumeServer);

    StatusWatch status(w.StatusBar);
    qint64 escAt = -1;
    DuringRun esc(
        &w,
        [&] {
            // The action also runs in the timeout row, where it must leave the attempt alone;
            // escAt then stays -1.
            if (!escape)
                return;
            escAt = status.clock.elapsed();
            QTest::keyClick(w.mmSQLText, Qt::Key_Escape);
        },
        [](const QString &text) { return text == kConnecting; });
    QVERIFY(!connectTo(&w, QStringLiteral("zembrio"), password, QStringLiteral("zembrio_mariadb")));
    const qint64 endedAt = status.clock.elapsed();
    qInfo("the attempt ended after %lld ms (Esc at %lld ms): %s", endedAt, escAt, qPrintable(w.StatusBar->text()));
    if (escape) {
        QCOMPARE(w.StatusBar->text(), QStringLiteral("Connecting was cancelled"));
    } else {
        QVERIFY2(w.StatusBar->text().contains(QLatin1String("timeout"), Qt::CaseInsensitive),
                 qPrintable(w.StatusBar->text()));
        // The lower bound tells a login that waited for its timeout from one that failed at once.
        QVERIFY(endedAt >= 10000);
    }
    // Checked while the server is still stopped, so the hosts have to end without any answer from
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(HostProcesses::running().isEmpty(), 30000);

    // Dismissed first, so that the signals are sent once, here, and not again on return.
    resume.dismiss();
    resumeServer();
    QVERIFY(connectTo(&w, QStringLiteral("zembrio"), password, QStringLiteral("zembrio_mariadb")));
}

void TestOdbcHost::refusedThenQuery_data()
{
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<QString>("refused");
    // MariaDB's driver refuses a lone END itself and keeps its connection's
    // lock: only the thread that made the call can go on.
    QTest::newRow("MariaDB END") << "zembrio_mariadb"
                                 << "END";
    QTest::newRow("MariaDB DELIMITER") << "zembrio_mariadb"
                                       << "DELIMITER ;;";
    QTest::newRow("MariaDB cut body") << "zembrio_mariadb"
                                      << "CREATE PROCEDURE p() BEGIN select 1";
    QTest::newRow("PostgreSQL END IF") << "zembrio_pg"
                                       << "END IF";
    QTest::newRow("PostgreSQL cut body") << "zembrio_pg"
                                         << "create function f() returns int as $$ begin";
}

void TestOdbcHost::refusedThenQuery()
{
    QFETCH(QString, dsn);
    QFETCH(QString, refused);
    if (dsn == QLatin1String("zembrio_mariadb") && !haveMariaDb)
        QSKIP("MariaDB: no set-up");
    OdbcTest::guarded([&] {
        OdbcHostSession host;
        host.open(OdbcTest::params(dsn));
        // Each statement on a thread of its own, as the window runs them, so
        // that a host that never answers fails the case instead of hanging.
        const auto run = [&host](const QString &sql, QString *error) {
            std::atomic<bool> done{false};
            std::unique_ptr<ResultSet> result;
            std::thread t([&] {
                try {
                    host.beginStatement();
                    result = host.execute(sql);
                } catch (const Exception &e) {
                    *error = e.message();
                }
                done = true;
            });
            if (!QTest::qWaitFor([&] { return done.load(); }, 60000))
                host.abandon(); // the thread's call then fails
            t.join();
            return result;
        };
        QString error;
        QVERIFY(!run(refused, &error));
        QVERIFY2(!error.isEmpty(), qPrintable(refused));
        for (int i = 0; i < 2; ++i) {
            error.clear();
            const std::unique_ptr<ResultSet> answer = run(QStringLiteral("select 42"), &error);
            QVERIFY2(answer, qPrintable(error));
            QCOMPARE(answer->recordCount(), 1);
            QCOMPARE(answer->text(0, 0), QStringLiteral("42"));
        }
    });
}

// Disconnect asks both hosts, the connection's and the catalog's, to close
// their connections, and each ends by itself with exit code 0: none is
// killed (the catalog's was, when the thread that started it ended first).
void TestOdbcHost::hostsCloseByThemselvesAtDisconnect()
{
    // The hosts of the cases before are still closing on a slow (checked)
    // build; only this window's are counted.
    QTRY_VERIFY_WITH_TIMEOUT(HostProcesses::running().isEmpty(), 30000);
    const ConnectionParams p = OdbcTest::params(QStringLiteral("zembrio_pg"));
    RunWindow w(RunWindow::Login{p.userId, p.password, QStringLiteral("zembrio_pg")});
    QVERIFY(w->ADOConnection1->catalog());
    QTRY_VERIFY_WITH_TIMEOUT(w->ADOConnection1->catalog()->tables(), 30000);
    const QList<pid_t> hosts = HostProcesses::running();
    QCOMPARE(hosts.size(), 2);
    w->click(w->btConnect);
    QVERIFY(!w->ADOConnection1->connected());
    auto endOf = [](pid_t pid) {
        for (const auto &[reaped, how] : reapedHosts())
            if (reaped == pid)
                return how;
        return QString();
    };
    for (const pid_t host : hosts) {
        QTRY_VERIFY_WITH_TIMEOUT(!endOf(host).isEmpty(), 10000);
        QCOMPARE(endOf(host), QStringLiteral("exit code 0"));
    }
}

// A hosted result that goes to disk says how much in the running status,
// as the embedded database's does; Esc stops it as any other.
void TestOdbcHost::spilledFetchShowsItsDiskFigure()
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("ZEMBRIO_RESULT_MEMORY", "4M");
    const auto unset = qScopeGuard([] {
        qunsetenv("ZEMBRIO_RESULT_MEMORY");
        qunsetenv("XDG_CACHE_HOME");
    });
    const ConnectionParams p = OdbcTest::params(QStringLiteral("zembrio_pg"));
    RunWindow w(RunWindow::Login{p.userId, p.password, QStringLiteral("zembrio_pg_declare")});
    static const QRegularExpression onDisk(QStringLiteral(", \\d+\\.\\d MiB on disk \\(Esc cancels\\)$"));
    DuringRun esc(
        w.get(), [&] { QTest::keyClick(w->mmSQLText, Qt::Key_Escape); },
        [](const QString &text) { return isRunningStatus(text) && onDisk.match(text).hasMatch(); });
    w.run(QStringLiteral("select x, repeat('x', 200) from generate_series(1, 20000000) x"));
    QCOMPARE(esc.actions, 1);
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Operation canceled"));
    QVERIFY(w->ADOConnection1->connected());
}

// A result this side cannot keep (its file cannot be made) fails the run
// with a message that counts the rows that came; the host is asked to stop
// and the connection stays, with its session: a temporary table made
// before is still there.
void TestOdbcHost::windowSideFailureKeepsTheConnection()
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile f(notAFolder);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(notAFolder));
    qputenv("ZEMBRIO_RESULT_MEMORY", "4M");
    const auto unset = qScopeGuard([] {
        qunsetenv("ZEMBRIO_RESULT_MEMORY");
        qunsetenv("XDG_CACHE_HOME");
    });
    const ConnectionParams p = OdbcTest::params(QStringLiteral("zembrio_pg"));
    RunWindow w(RunWindow::Login{p.userId, p.password, QStringLiteral("zembrio_pg")});
    w.run(QStringLiteral("create temporary table kept as select 42 as k"));
    const QList<pid_t> hosts = HostProcesses::running();
    w.run(QStringLiteral("select x, repeat('x', 200) from generate_series(1, 200000) x"));
    static const QRegularExpression failed(
        QStringLiteral("^The result could not be written to .*\\([0-9.]+ (bytes|KiB|MiB) written, [0-9,]+ rows\\); "
                       "the fetch was stopped\\.$"));
    QVERIFY2(failed.match(w->StatusBar->text()).hasMatch(), qPrintable(w->StatusBar->text()));
    QVERIFY(w->ADOConnection1->connected());
    w.run(QStringLiteral("select k from kept"));
    QCOMPARE(w.gridColumn(0), QStringList{"42"});
    QCOMPARE(HostProcesses::running(), hosts); // the same hosts, none started anew
}

void TestOdbcHost::hostedFetchStartsNoThread_data()
{
    QTest::addColumn<QString>("dsn");
    // A cursor's blocks: the driver does not hold the whole result first.
    QTest::newRow("PostgreSQL") << QStringLiteral("zembrio_pg_declare");
    QTest::newRow("embedded SQLite") << QStringLiteral(":memory:");
}

// The window's threads while a result comes are those it has when idle:
// the host's messages are read on the window's own thread, and the
// embedded engine runs on the connection's one worker.
void TestOdbcHost::hostedFetchStartsNoThread()
{
    QFETCH(QString, dsn);
    // Qt's painting fills on threads of its pool, which come and go with
    // what is painted: those are not counted.
    const auto threads = [] {
        const QString tasks = QStringLiteral("/proc/self/task/");
        qsizetype n = 0;
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (readAll(tasks + task + QStringLiteral("/comm")).trimmed() != "Thread (pooled)")
                ++n;
        return n;
    };
    const ConnectionParams p = OdbcTest::params(QStringLiteral("zembrio_pg"));
    RunWindow w(RunWindow::Login{p.userId, p.password, dsn});
    const QString sql = dsn.startsWith(QLatin1String("zembrio"))
                            ? QStringLiteral("select x, repeat('x', 200) from generate_series(1, 20000000) x")
                            : QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n) "
                                             "select x, x * 2 from n");
    // Each fetch until its rows come, then Esc; the first one also starts
    // what the process keeps for all of them (the store's page clearer).
    const auto fetchCounting = [&] {
        qsizetype during = -1;
        DuringRun esc(
            w.get(),
            [&] {
                during = threads();
                QTest::keyClick(w->mmSQLText, Qt::Key_Escape);
            },
            [](const QString &text) { return text.startsWith(QLatin1String("Fetching... ")); });
        w.run(sql);
        return esc.actions == 1 ? during : -1;
    };
    QVERIFY(fetchCounting() > 0);
    w.run(QStringLiteral("select 1"));
    const qsizetype idle = threads();
    QCOMPARE(fetchCounting(), idle);
    QVERIFY(w->ADOConnection1->connected());
}

QTEST_MAIN(TestOdbcHost)
#include "test_odbc_host.moc"
