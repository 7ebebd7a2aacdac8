// A driver that crashes inside the execution call costs only its host
// process: the window says so in the status line and goes on. When the
// window itself then ends unexpectedly, the next start shows exactly the
// text that was run, and the history holds it. The driver is a stand-in
// built with the tests (journal/crash_driver.cpp), registered in a private
// odbcinst.ini.
#include "app/frmMainU.h"
#include "editor/EditorText.h"
#include "journal/JournalChild.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <csignal>

using namespace JournalChild;

class TestJournalCrash : public QObject
{
    Q_OBJECT

private slots:
    void driverCrashInExecution();
};

void TestJournalCrash::driverCrashInExecution()
{
    QTemporaryDir tmp;
    const QString stateHome = tmp.filePath(QStringLiteral("state"));
    {
        QFile inst(tmp.filePath(QStringLiteral("odbcinst.ini")));
        QVERIFY(inst.open(QIODevice::WriteOnly));
        inst.write("[Zembrio Crash]\nDriver=" ZEMBRIO_CRASH_DRIVER "\n");
        QFile ini(tmp.filePath(QStringLiteral("odbc.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[zembrio_crash]\nDriver=Zembrio Crash\n");
    }
    QProcessEnvironment env = environment(stateHome);
    env.insert(QStringLiteral("ODBCSYSINI"), tmp.path());
    env.insert(QStringLiteral("ODBCINI"), tmp.filePath(QStringLiteral("odbc.ini")));
    const QString tracePath = tmp.filePath(QStringLiteral("trace"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(ZEMBRIO_JOURNAL_CHILD),
                {QStringLiteral("crash"), QStringLiteral("zembrio_crash"), tracePath});
    QVERIFY(child.waitForFinished(120000));
    const QList<TraceLine> lines = readTrace(tracePath);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines[lines.size() - 2].kind, QByteArray("R"));
    QCOMPARE(lines.last().kind, QByteArray("SURVIVED"));
    QCOMPARE(lines.last().hash,
             sha1(QStringLiteral("The ODBC driver stopped unexpectedly (signal 11, segmentation fault) during the "
                                 "execution; the connection was closed")));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), SIGKILL);

    qputenv("XDG_STATE_HOME", stateHome.toUtf8());
    qunsetenv("ZEMBRIO_NO_JOURNAL");
    auto w = std::make_unique<TfrmMain>();
    w->StartUpTimer->stop();
    const QString run = QStringLiteral("select 'the last words'\r\nfrom dual");
    QCOMPARE(sha1(run), lines[lines.size() - 2].hash);
    QCOMPARE(editorText(w->mmSQLText), run);
    QCOMPARE(w->commandHistory(), QStringList{run});
    QVERIFY2(w->StatusBar->text().startsWith(
                 QStringLiteral("The text and 1 command of a session that ended unexpectedly at ")),
             qPrintable(w->StatusBar->text()));
    w->close();
    QCOMPARE(QDir(stateHome + QStringLiteral("/Zembrio")).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestJournalCrash)
#include "test_journal_crash.moc"
