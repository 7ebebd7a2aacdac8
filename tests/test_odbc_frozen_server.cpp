// A server that stops answering never freezes the window: connecting to a
// frozen server shows "Connecting..." and Esc abandons the attempt at once;
// a cancel that the network or the server cannot carry leaves the window
// painting, is offered to drop the connection after a while, and a second
// Esc drops it so that the user can connect again at once. A cancel that
// lands just as a statement ends gives a cancelled or a completed run,
// never a sequence error. Servers are frozen with SIGSTOP, networks with a
// relay that stops passing bytes on.
#include "app/frmMainU.h"
#include "connection/frmParametrsU.h"
#include "dataaccess/Connection.h"
#include "dataaccess/DetachedWork.h"
#include "dataaccess/Errors.h"
#include "support/DuringRun.h"
#include "support/LoopProbe.h"
#include "support/ModalWatcher.h"
#include "support/OdbcTestSetup.h"
#include "support/RunWindow.h"
#include "support/SocketProxy.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;

const QString kSleep = QStringLiteral("select pg_sleep(60)");
const QString kOffer = QStringLiteral("The server does not answer the cancel; press Esc again to drop the connection");
const QString kDropped = QStringLiteral("The server did not answer the cancel; the connection was dropped");
const QString kConnecting = QStringLiteral("Connecting... (Esc cancels)");
// The longest the window may go without handling an event before it
// counts as hung: far beyond any busy moment of a loaded machine, far below
// the time a frozen server or network is left frozen (kThawCeiling), which a
// window waiting for the server itself would sit through.
constexpr qint64 kHangMs = 8000;
// Should a case hang, the server or network wakes after this and the test
// fails instead of hanging.
constexpr auto kThawCeiling = 30s;

// The folder of the test server's socket, from the set-up's pg.env.
QString serverSocketDir()
{
    QFile env(OdbcTest::dir() + QStringLiteral("/pg.env"));
    if (!env.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : env.readAll().split('\n'))
        if (line.startsWith("PGHOST="))
            return QString::fromUtf8(line.mid(7));
    return {};
}

pid_t postmasterPid()
{
    QFile f(serverSocketDir() + QStringLiteral("/data/postmaster.pid"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return pid_t(f.readLine().trimmed().toInt());
}

// A data source "zembrio_relay" that reaches the server through `relayDir`.
void addRelayDataSource(const QString &relayDir, const QTemporaryDir &iniDir)
{
    QFile original(OdbcTest::dir() + QStringLiteral("/odbc.ini"));
    QFile ini(iniDir.filePath(QStringLiteral("odbc.ini")));
    QVERIFY(original.open(QIODevice::ReadOnly) && ini.open(QIODevice::WriteOnly));
    ini.write(original.readAll());
    ini.write(QStringLiteral("\n[zembrio_relay]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=5432\n"
                             "Database=zembrio\nUseDeclareFetch=0\nCommLog=0\n")
                  .arg(relayDir)
                  .toUtf8());
    ini.close();
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
}

RunWindow::Login login(const char *dsn)
{
    const ConnectionParams p = OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn));
    return {p.userId, p.password, QString::fromLatin1(dsn)};
}

// Runs `wake` on a thread of its own once released, or at the latest after
// `ceiling`; fired() tells whether the ceiling was reached first.
class WakeAtLatest
{
public:
    WakeAtLatest(std::chrono::seconds ceiling, std::function<void()> wake)
        : waker([this, ceiling, wake = std::move(wake)] {
              std::unique_lock lock(mutex);
              reachedCeiling = !changed.wait_for(lock, ceiling, [this] { return released; });
              lock.unlock();
              wake();
          })
    {}
    ~WakeAtLatest() { release(); }
    // Wakes now, and once woken returns.
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        if (waker.joinable())
            waker.join();
    }
    bool fired()
    {
        std::lock_guard lock(mutex);
        return reachedCeiling;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool reachedCeiling = false;
    std::thread waker; // last: starts once the members above exist
};

// Resumes a stopped process when it goes out of scope, whatever the test did.
struct Stopped {
    explicit Stopped(pid_t pid) : pid(pid) { ok = pid > 0 && ::kill(pid, SIGSTOP) == 0; }
    ~Stopped() { resume(); }
    void resume()
    {
        if (pid > 0)
            ::kill(pid, SIGCONT);
        pid = -1;
    }
    pid_t pid;
    bool ok = false;
};

// Presses Esc in the editor once the status field has been painted with
// `text`; remembers when.
struct EscWhenShown {
    EscWhenShown(TfrmMain *w, StatusWatch &status, const QString &text)
        : action(
            w,
            [this, w, &status] {
                at = status.clock.elapsed();
                QTest::keyClick(w->mmSQLText, Qt::Key_Escape);
            },
            [text](const QString &shown) { return shown == text; })
    {}
    DuringRun action;
    qint64 at = -1;
};

// Ends a statement that a frozen server or network keeps running: once it
// shows its running text, `freeze` and press Esc; once the offer to drop the
// connection shows, press Esc again. Returns the time from the first Esc to
// the offer, in ms (-1: no offer).
qint64 dropAfterOffer(RunWindow &w, StatusWatch &status, const std::function<void()> &freeze)
{
    qint64 firstAt = -1;
    DuringRun first(w.get(), [&] {
        freeze();
        firstAt = status.clock.elapsed();
        QTest::keyClick(w->mmSQLText, Qt::Key_Escape);
    });
    EscWhenShown second(w.get(), status, kOffer);
    w.run(kSleep);
    if (first.actions != 1 || second.action.actions != 1)
        return -1;
    return status.firstShown(kOffer) - firstAt;
}
} // namespace

class TestOdbcFrozenServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ODBC_TEST_INIT(); }
    void cleanup() { QVERIFY(waitForDetachedWork(60s)); }
    void connectingToFrozenServer();
    void cancelOnFrozenNetwork();
    void cancelOnFrozenServer();
    void cancelAsStatementEnds();

private:
    TestDataHome dataHome;
};

// The login waits for a server that never answers: the window paints
// "Connecting...", and Esc gives up at once, as a failed connect.
void TestOdbcFrozenServer::connectingToFrozenServer()
{
    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const RunWindow::Login pg = login(OdbcTest::pgDsn);
    ModalWatcher answer([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
            dialog->edtUserID->setText(pg.userId);
            dialog->edtPassword->setText(pg.password);
            dialog->edtDataSource->setText(pg.dataSource);
            dialog->OKBtn->click();
        }
    });
    StatusWatch status(w.StatusBar);
    EscWhenShown esc(&w, status, kConnecting);
    Stopped server(postmasterPid());
    QVERIFY(server.ok);
    WakeAtLatest wake(kThawCeiling, [pid = server.pid] { ::kill(pid, SIGCONT); });
    LoopProbe probe;
    w.click(w.btConnect);
    const qint64 frozen = probe.longestMs();
    const qint64 escToEnd = status.clock.elapsed() - esc.at;
    // Esc, not the server's waking, ended the attempt.
    const bool endedFrozen = !wake.fired();
    wake.release();
    server.resume();

    qInfo("window frozen for at most %lld ms while connecting; Esc to the end: %lld ms", frozen, escToEnd);
    QCOMPARE(esc.action.actions, 1);
    QVERIFY(endedFrozen);
    QVERIFY2(frozen < kHangMs, qPrintable(QString::number(frozen)));
    QCOMPARE(w.StatusBar->text(), QStringLiteral("Connecting was cancelled"));
    QVERIFY(!w.ADOConnection1->connected());
    QCOMPARE(w.btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w.btRunSQL->isEnabled());

    // The server awake, the next attempt connects; the abandoned one closes
    // its late connection on its own thread.
    ModalWatcher again(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
                dialog->edtPassword->setText(pg.password);
                dialog->OKBtn->click();
            } else if (auto *files = qobject_cast<QDialog *>(modal)) {
                files->reject();
            }
        },
        true);
    w.click(w.btConnect);
    QVERIFY(w.ADOConnection1->connected());
    QCOMPARE(w.StatusBar->text(), QStringLiteral("Connection was created"));
}

// The network stops passing bytes while a statement runs: the driver's
// cancel itself blocks (it needs the network), yet the window paints on;
// after a while it offers to drop the connection, and a second Esc does.
void TestOdbcFrozenServer::cancelOnFrozenNetwork()
{
    SocketProxy relay(serverSocketDir());
    QVERIFY(relay.listening());
    QTemporaryDir iniDir;
    addRelayDataSource(relay.dir(), iniDir);
    RunWindow w(login("zembrio_relay"));
    StatusWatch status(w->StatusBar);
    WakeAtLatest thaw(kThawCeiling, [&relay] { relay.thaw(); });
    LoopProbe probe;
    const qint64 toOffer = dropAfterOffer(w, status, [&relay] { relay.freeze(); });
    const qint64 frozen = probe.longestMs();
    // The connection dropped while the network was still frozen.
    const bool droppedFrozen = !thaw.fired();
    thaw.release();

    qInfo("frozen network: window frozen for at most %lld ms; offer %lld ms after Esc", frozen, toOffer);
    QVERIFY(droppedFrozen);
    QVERIFY2(frozen < kHangMs, qPrintable(QString::number(frozen)));
    QVERIFY(toOffer >= 5000);
    QCOMPARE(w->StatusBar->text(), kDropped);
    QVERIFY(!w->ADOConnection1->connected());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
}

// The server's process stops while a statement runs: the cancel request is
// sent but never acted on. The offer comes, a second Esc drops the
// connection, and the user connects again at once.
void TestOdbcFrozenServer::cancelOnFrozenServer()
{
    RunWindow w(login(OdbcTest::pgDsn));
    w.run(QStringLiteral("select pg_backend_pid()"));
    const pid_t backend = pid_t(w.gridColumn(0).value(0).toInt());
    QVERIFY(backend > 0);
    StatusWatch status(w->StatusBar);
    std::unique_ptr<Stopped> server;
    LoopProbe probe;
    const qint64 toOffer = dropAfterOffer(w, status, [&] { server = std::make_unique<Stopped>(backend); });
    const qint64 frozen = probe.longestMs();
    QVERIFY(server && server->ok);
    const QString shown = w->StatusBar->text();
    const bool connected = w->ADOConnection1->connected();

    // Connecting again works while the old backend still sleeps.
    ModalWatcher again(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
                dialog->edtPassword->setText(login(OdbcTest::pgDsn).password);
                dialog->OKBtn->click();
            } else if (auto *files = qobject_cast<QDialog *>(modal)) {
                files->reject();
            }
        },
        true);
    w->click(w->btConnect);
    const bool reconnected = w->ADOConnection1->connected();
    server->resume();

    qInfo("frozen server: window frozen for at most %lld ms; offer %lld ms after Esc", frozen, toOffer);
    QVERIFY2(frozen < kHangMs, qPrintable(QString::number(frozen)));
    QVERIFY(toOffer >= 5000);
    QCOMPARE(shown, kDropped);
    QVERIFY(!connected);
    QVERIFY(reconnected);
    w.run(QStringLiteral("select 7"));
    QCOMPARE(w.gridColumn(0), QStringList{QStringLiteral("7")});
}

// A cancel sent around the moment a statement ends: every run ends as
// cancelled or completed. Sent just after SQLExecDirect has returned, the
// driver closes the statement, and the next call used to fail with
// "Function sequence error" (HY010).
void TestOdbcFrozenServer::cancelAsStatementEnds()
{
    std::unique_ptr<Session> s = openOdbcSession(OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn)));
    QStringList others;
    int cancelled = 0, completed = 0;
    for (int i = 0; i < 300; ++i) {
        s->beginStatement();
        std::thread worker([&] {
            try {
                s->execute(QStringLiteral("select pg_sleep(0.005), 1"));
                ++completed;
            } catch (const EDriverError &e) {
                if (e.sqlState() == QLatin1String("HY008") || e.sqlState() == QLatin1String("57014"))
                    ++cancelled;
                else
                    others << e.sqlState() + u' ' + e.message();
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000, 9000)));
        s->cancel();
        worker.join();
    }
    qInfo("cancelled %d, completed %d, other ends %lld", cancelled, completed, others.size());
    QVERIFY2(others.isEmpty(), qPrintable(others.join(u'\n')));
    // The cancels took effect: with each one due before the statement's
    // end about half the time, hundreds of rounds cancel some runs.
    QVERIFY2(cancelled > 0, qPrintable(QStringLiteral("none of %1 runs was cancelled").arg(completed)));
    QVERIFY(s->isAlive());
}

QTEST_MAIN(TestOdbcFrozenServer)
#include "test_odbc_frozen_server.moc"
