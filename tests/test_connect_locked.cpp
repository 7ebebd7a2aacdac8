// Opening a SQLite file that another process holds locked waits for the
// busy timeout: on a worker thread, with the window painting
// "Connecting... (Esc cancels)"; the wait ends in SQLite's message, or with
// Esc as a failed connect, or connects once the lock goes.
#include "app/frmMainU.h"
#include "connection/frmParametrsU.h"
#include "dataaccess/Connection.h"
#include "dataaccess/DetachedWork.h"
#include "support/DuringRun.h"
#include "support/FileBytes.h"
#include "support/ForeignLock.h"
#include "support/LoopProbe.h"
#include "support/ModalWatcher.h"
#include "support/TestEnvironment.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {
const QString kConnecting = QStringLiteral("Connecting... (Esc cancels)");
// The longest the window may go without handling an event before it counts
// as hung. A window that waited for the lock itself would never paint the
// wait, which the test sees without a clock.
constexpr qint64 kHangMs = 10000;
}

class TestConnectLocked : public QObject
{
    Q_OBJECT
private slots:
    void lockedFile_data();
    void lockedFile();

private:
    TestDataHome dataHome;
};

void TestConnectLocked::lockedFile_data()
{
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("message");
    QTest::newRow("waited out") << "nothing"
                                << "database is locked";
    QTest::newRow("Esc") << "Esc"
                         << "Connecting was cancelled";
    QTest::newRow("lock released") << "release"
                                   << "Connection was created";
}

void TestConnectLocked::lockedFile()
{
    QFETCH(QString, during);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("locked.db"));
    QVERIFY(writeFileBytes(db, ""));
    auto lock = std::make_unique<ForeignLock>(db);
    QVERIFY(lock->isHeld());

    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalWatcher answer(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
                dialog->edtUserID->setText(QStringLiteral("u"));
                dialog->edtPassword->setText(QStringLiteral("p"));
                dialog->edtDataSource->setText(db);
                dialog->OKBtn->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                files->reject();
            }
        },
        true);
    StatusWatch status(w.StatusBar);
    qint64 paintedAt = -1;
    // What the status field showed when painted during the wait.
    QString painted;
    DuringRun act(
        &w,
        [&] {
            painted = w.StatusBar->text();
            paintedAt = status.clock.elapsed();
            if (during == "Esc")
                QTest::keyClick(w.mmSQLText, Qt::Key_Escape);
            else if (during == "release")
                lock.reset();
        },
        [](const QString &text) { return text == kConnecting; });
    LoopProbe probe;
    w.click(w.btConnect);
    const qint64 frozen = probe.longestMs();
    const qint64 toEnd = status.clock.elapsed() - paintedAt;

    qInfo("window frozen for at most %lld ms; %lld ms from the first paint to the end", frozen, toEnd);
    QCOMPARE(act.actions, 1);
    QCOMPARE(painted, kConnecting);
    QVERIFY2(frozen < kHangMs, qPrintable(QString::number(frozen)));
    QCOMPARE(w.StatusBar->text(), message);
    if (during == "release") {
        QVERIFY(w.ADOConnection1->connected());
        return;
    }
    QVERIFY(!w.ADOConnection1->connected());
    QVERIFY(!w.btRunSQL->isEnabled());

    // The lock gone, the next attempt connects.
    lock.reset();
    QVERIFY(waitForDetachedWork(std::chrono::seconds(30)));
    w.click(w.btConnect);
    QVERIFY(w.ADOConnection1->connected());
    QCOMPARE(w.StatusBar->text(), QStringLiteral("Connection was created"));
}

QTEST_MAIN(TestConnectLocked)
#include "test_connect_locked.moc"
