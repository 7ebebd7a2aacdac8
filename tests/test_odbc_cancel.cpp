// Cancelling commands on the PostgreSQL server through ODBC: Esc during a
// long statement (a large cross join) and a close request end the
// run as a failed run with the server's message; a fetch that is already
// reading rows stops between rows; a session lost during a run is handled
// as any lost session.
#include "connection/LogRecords.h"
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "editor/EditorText.h"
#include "support/DuringRun.h"
#include "support/OdbcTestSetup.h"
#include "support/RunWindow.h"

#include <QPushButton>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <thread>

namespace {
const QString kSleep = QStringLiteral("select pg_sleep(30)");
const QString kCrossJoin = QStringLiteral(
    "select count(*) from generate_series(1, 30000) a, generate_series(1, 30000) b where a.a + b.b = 7");

RunWindow::Login pgLogin()
{
    const ConnectionParams p = OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn));
    return {p.userId, p.password, p.dataSource};
}

bool isCancelMessage(const QString &text)
{
    return text.contains(QLatin1String("cancel"), Qt::CaseInsensitive);
}
}

class TestOdbcCancel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ODBC_TEST_INIT(); }
    void escCancels_data();
    void escCancels();
    void closeRequestCancelsThenCloses();
    void fetchStopsBetweenRows();
    void sessionLostDuringRun();
};

void TestOdbcCancel::escCancels_data()
{
    QTest::addColumn<QString>("sql");
    // Esc during a sleep: a case of test_odbc_matrix, for every driver.
    QTest::newRow("cross join") << kCrossJoin;
}

void TestOdbcCancel::escCancels()
{
    QFETCH(QString, sql);
    RunWindow w(pgLogin());
    const QString logBefore = w.logText();
    StatusWatch status(w->StatusBar);
    qint64 escAt = -1;
    DuringRun esc(w.get(), [&] {
        escAt = status.clock.elapsed();
        QTest::keyClick(w->mmSQLText, Qt::Key_Escape);
    });

    w.run(sql);

    QCOMPARE(esc.actions, 1);
    const QString message = w->StatusBar->text();
    QVERIFY2(isCancelMessage(message), qPrintable(message));
    QVERIFY(!message.contains(OdbcTest::password()));
    const qint64 latency = status.firstShown(message) - escAt;
    qInfo("Esc to \"%s\" in the status line: %lld ms", qPrintable(message), latency);
    QVERIFY2(latency >= 0 && latency < 5000, qPrintable(QString::number(latency)));
    QCOMPARE(w->statusTag(), 0);
    QCOMPARE(w.gridRows(), -1);
    QCOMPARE(editorText(w->mmSQLText), sql);
    QCOMPARE(w.logText(), logBefore);

    // The session is usable at once.
    w.run(QStringLiteral("select 7"));
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Command was carried out. RecordSet was returned."));
    QCOMPARE(w.gridColumn(0), QStringList{QStringLiteral("7")});
}

void TestOdbcCancel::closeRequestCancelsThenCloses()
{
    RunWindow w(pgLogin());
    const QString logBefore = w.logText();
    DuringRun close(w.get(), [&] { w->close(); });
    QElapsedTimer clock;
    clock.start();

    w.run(kSleep);

    QCOMPARE(close.actions, 1);
    QVERIFY2(isCancelMessage(w->StatusBar->text()), qPrintable(w->StatusBar->text()));
    QVERIFY(clock.elapsed() < 10000);
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!w->ADOConnection1->connected());
    const QString timestamp = LogTimestamp(QLocale::c(), RunWindow::fixedTime());
    QCOMPARE(w.logText(), logBefore + logEndLine(timestamp));
}

// The driver holds the whole result once the statement has run; a cancel
// that comes while rows are being read stops at the next row.
void TestOdbcCancel::fetchStopsBetweenRows()
{
    std::unique_ptr<Session> s = openOdbcSession(OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn)));
    s->beginStatement();
    QString failure, state;
    bool gotResult = false;
    std::thread worker([&] {
        try {
            gotResult = bool(s->execute(QStringLiteral("select g, 'row ' || g from generate_series(1, 1000000) g")));
        } catch (const EDriverError &e) {
            failure = e.message();
            state = e.sqlState();
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (s->fetchedRows() == 0 && clock.elapsed() < 60000)
        std::this_thread::yield();
    const std::int64_t rowsAtCancel = s->fetchedRows();
    s->cancel();
    worker.join();

    QVERIFY(rowsAtCancel > 0);
    QVERIFY(!gotResult);
    QCOMPARE(failure, QStringLiteral("Operation canceled"));
    QCOMPARE(state, QStringLiteral("HY008"));
    QVERIFY(s->isAlive());
    s->beginStatement();
    QCOMPARE(s->execute(QStringLiteral("select 5"))->text(0, 0), QStringLiteral("5"));
}

// The backend ends while the statement runs: the run fails with the
// driver's message and the window goes to its disconnected look, as for a
// session lost between commands.
void TestOdbcCancel::sessionLostDuringRun()
{
    RunWindow w(pgLogin());
    w.run(QStringLiteral("select pg_backend_pid()"));
    const QString pid = w.gridColumn(0).value(0);
    QVERIFY(!pid.isEmpty());
    DuringRun terminate(w.get(), [&] {
        std::unique_ptr<Session> admin = openOdbcSession(OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn)));
        admin->execute(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    });

    w.run(kSleep);

    QCOMPARE(terminate.actions, 1);
    QVERIFY(!w->ADOConnection1->connected());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w->btRunSQL->isEnabled());
    QVERIFY(!w->StatusBar->text().isEmpty());
    QVERIFY(!isRunningStatus(w->StatusBar->text()));
    QCOMPARE(editorText(w->mmSQLText), kSleep);
}

QTEST_MAIN(TestOdbcCancel)
#include "test_odbc_cancel.moc"
