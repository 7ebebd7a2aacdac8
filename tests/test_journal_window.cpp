// The session journal as the window uses it: every run is in the journal
// before it reaches the database, whatever started it; typing reaches it
// within about a second; a window that ended without its close is brought
// back by the next one; a normal close leaves nothing behind.
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"
#include "journal/SessionJournal.h"
#include "editor/WelcomeText.h"
#include "support/FileBytes.h"
#include "support/FileFaults.h"
#include "support/ModalWatcher.h"
#include "support/RunWindow.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {
const QString InitialStatus = QStringLiteral(
    "This is where all your status messages will be displayed. You may Highlight and Copy this text also. Enjoy");

Journal::State stateOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return Journal::parse(f.readAll()).state;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

std::unique_ptr<TfrmMain> startWindow()
{
    auto w = std::make_unique<TfrmMain>();
    w->StartUpTimer->stop();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qFatal("window not exposed");
    return w;
}

// Each test function gets a state folder of its own.
class StateHome
{
public:
    StateHome() { qputenv("XDG_STATE_HOME", dir.path().toUtf8()); }
    QString folder() const { return dir.filePath(QStringLiteral("Zembrio")); }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

QString endedAt(const QString &path)
{
    return QDateTime::fromMSecsSinceEpoch(stateOf(path).lastChange).toString(QStringLiteral("HH:mm"));
}

QString lines(int bytes, const QString &tag)
{
    QString text;
    while (text.size() < bytes)
        text += QStringLiteral("-- %1: a line of a large script, as long as many lines are\r\n").arg(tag);
    return text;
}
} // namespace

class TestJournalWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("ZEMBRIO_NO_JOURNAL"); }
    void everyRunJournalledBeforeItExecutes();
    void typingReachesTheJournalWithinASecond();
    void keysBackToBackReachTheJournal();
    void normalCloseLeavesNothing();
    void recoveredAfterAnUnexpectedEnd();
    void fileNameRecovered();
    void damagedJournalSetAsideAndNamed();
    void twoWindowsKeepTheirOwn();
    void passwordNeverInTheJournal();
    void folderThatCannotBeWritten();
    void switchedOff();
    void typingWritesWhatChanged();
    void scriptRecoveredWhole();
    void scriptThatEndedIsNotRecovered();
    void noticesSurviveTheConnect();
    void writeFails_data();
    void writeFails();
    void damagedInTheMiddleRecoveredInPart();
    void typingInTheJournalBeforeASave();
};

// The journal is read at the moment each statement reaches the connection:
// by then it holds the whole history, the new command last, and that
// command as the text. Every way of starting a run is taken once.
void TestJournalWindow::everyRunJournalledBeforeItExecutes()
{
    StateHome home;
    RunWindow w(QStringLiteral("create table t(k integer); insert into t values (1);"));
    SessionJournal *journal = w->sessionJournal();
    QVERIFY(journal);
    int executions = 0;
    QStringList mismatches;
    auto clearColumns = w->ADOConnection1->willExecute;
    w->ADOConnection1->willExecute = [&](const QString &text) {
        ++executions;
        const Journal::State s = stateOf(journal->path());
        if (s.history != w->commandHistory() || s.text != w->commandHistory().last())
            mismatches << text;
        clearColumns(text);
    };

    w.run(QStringLiteral("select * from t")); // Execute SQL
    setEditorText(w->mmSQLText, QStringLiteral("insert into t values (2)"));
    QTest::keyClick(w->mmSQLText, Qt::Key_Return, Qt::ControlModifier); // Ctrl+Enter, then auto-refresh
    w->click(w->Refresh1);                                              // F5 and the menu
    setEditorText(w->mmSQLText, QStringLiteral("insert into t values (3);\nselect k from t"));
    w->click(w->btnRunMultipleSQL); // two ticks of the script timer
    QTRY_VERIFY_WITH_TIMEOUT(!w->ScriptTimer->isActive(), 10000);

    QCOMPARE(executions, 6);
    QCOMPARE(w->commandHistory().size(), 6);
    QCOMPARE(mismatches, QStringList());
}

void TestJournalWindow::typingReachesTheJournalWithinASecond()
{
    StateHome home;
    auto w = startWindow();
    SessionJournal *journal = w->sessionJournal();
    QVERIFY(journal);
    clearEditor(w->mmSQLText);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(w->mmSQLText, QStringLiteral("select sysdate"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(journal->path()).text, QStringLiteral("select sysdate"), 5000);
    // The check polls every 50 ms; a loaded machine gets some slack.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(w->commandHistory().isEmpty());
    w->close();
}

// A large text's keys can take longer than the user's pace; Qt then
// delivers them back to back, the event loop running neither the journal's
// timer nor a posted call between them. The edits still go over, before
// the next key once they are due.
void TestJournalWindow::keysBackToBackReachTheJournal()
{
    StateHome home;
    auto w = startWindow();
    SessionJournal *journal = w->sessionJournal();
    QVERIFY(journal);
    clearEditor(w->mmSQLText);
    QTest::keyClicks(w->mmSQLText, QStringLiteral("select"));
    QTest::qSleep(600); // well past the hand-over's delay, with no event loop
    QTest::keyClick(w->mmSQLText, Qt::Key_Space);
    journal->flush();
    QCOMPARE(stateOf(journal->path()).text, QStringLiteral("select"));
    QTest::keyClicks(w->mmSQLText, QStringLiteral("sysdate"));
    QTRY_COMPARE(stateOf(journal->path()).text, QStringLiteral("select sysdate"));
    w->close();
}

void TestJournalWindow::normalCloseLeavesNothing()
{
    StateHome home;
    {
        RunWindow w(QStringLiteral("create table t(k integer);"));
        w.run(QStringLiteral("select * from t"));
        QTest::keyClicks(w->mmSQLText, QStringLiteral("select 1"));
        QTRY_VERIFY(stateOf(w->sessionJournal()->path()).text == QStringLiteral("select 1"));
    }
    QCOMPARE(filesIn(home.folder()), QStringList());
    auto next = startWindow();
    QCOMPARE(editorLines(next->mmSQLText), welcomeLines());
    QVERIFY(next->commandHistory().isEmpty());
    QCOMPARE(next->historyIndex(), -1);
    QCOMPARE(next->StatusBar->text(), InitialStatus);
    next->close();
    QCOMPARE(filesIn(home.folder()), QStringList());
}

void TestJournalWindow::recoveredAfterAnUnexpectedEnd()
{
    StateHome home;
    QString path;
    {
        RunWindow w(QStringLiteral("create table t(k integer);"));
        w.run(QStringLiteral("insert into t values (1)"));
        w.run(QStringLiteral("select k\r\nfrom t"));
        QTest::keyClicks(w->mmSQLText, QStringLiteral("select 'unsaved'"));
        QTest::keyClick(w->mmSQLText, Qt::Key_Return);
        path = w->sessionJournal()->path();
        QTRY_VERIFY(stateOf(path).text == QStringLiteral("select 'unsaved'\r\n"));
        w.abandon();
    }
    const QString ended = QDateTime::fromMSecsSinceEpoch(stateOf(path).lastChange).toString(QStringLiteral("HH:mm"));
    auto w = startWindow();
    QCOMPARE(w->StatusBar->text(),
             QStringLiteral("The text and 2 commands of a session that ended unexpectedly at %1 were recovered.")
                 .arg(ended));
    // The empty last line too, and the caret behind it.
    QCOMPARE(editorLines(w->mmSQLText), (QStringList{"select 'unsaved'", ""}));
    int line = 0, index = 0;
    w->mmSQLText->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(w->commandHistory(), (QStringList{"insert into t values (1)", "select k\r\nfrom t"}));
    QCOMPARE(w->historyIndex(), 2);
    QCOMPARE(w->sessionJournal()->path(), path);
    w->mmSQLText->setFocus();
    QTest::keyClick(w->mmSQLText, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select k\r\nfrom t"));
    QTest::keyClick(w->mmSQLText, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("insert into t values (1)"));

    // Taken over: dying again loses nothing of it.
    w.reset();
    auto again = startWindow();
    QCOMPARE(again->commandHistory().size(), 2);
    again->close();
    QCOMPARE(filesIn(home.folder()), QStringList());
}

// The text of a file opened with Ctrl+O says, once recovered, which file it
// was; it is not that file's again until saved there, so Ctrl+S asks, starting
// at that file, and nothing is written to it unasked. Saved back over it, it
// keeps the file's line breaks.
void TestJournalWindow::fileNameRecovered()
{
    StateHome home;
    QTemporaryDir files;
    const QString path = QDir(files.path()).filePath(QStringLiteral("report ä.sql"));
    QVERIFY(writeFileBytes(path, "select 1\r\n"));
    QString journalPath;
    {
        auto w = startWindow();
        ModalWatcher open([&path](QWidget *modal) { chooseFile(modal, path); });
        RunWindow::focusOn(w.get(), w->mmSQLText);
        QTest::keyClick(w->mmSQLText, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(w->sqlFileName(), path);
        QTest::keyClick(w->mmSQLText, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(w->mmSQLText, QStringLiteral("-- changed"));
        journalPath = w->sessionJournal()->path();
        QTRY_VERIFY(stateOf(journalPath).text == QStringLiteral("select 1\r\n-- changed"));
        QCOMPARE(stateOf(journalPath).fileName, path);
        w.reset(); // without its close
    }
    auto w = startWindow();
    QCOMPARE(w->StatusBar->text(), QStringLiteral("The text of \"%1\" and 0 commands of a session that ended "
                                                  "unexpectedly at %2 were recovered.")
                                       .arg(path, endedAt(journalPath)));
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select 1\r\n-- changed"));
    QCOMPARE(w->sqlFileName(), QString());

    QStringList offered;
    {
        ModalWatcher declined([&offered](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            offered << dialog->objectName() << dialog->selectedFiles();
            dialog->reject();
        });
        RunWindow::focusOn(w.get(), w->mmSQLText);
        QTest::keyClick(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(offered, (QStringList{QStringLiteral("SaveSqlDlg"), path}));
    QCOMPARE(readFileBytes(path), QByteArray("select 1\r\n"));

    // Saved there after all (the dialog asks before replacing it): the file's
    // CR LF stays, and the text is that file's from then on.
    QStringList asked;
    ModalWatcher accepted(
        [&asked](QWidget *modal) {
            // From the event loop: the dialog's accept opens its question.
            QMetaObject::invokeMethod(
                modal,
                [modal, &asked] {
                    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                        asked << box->text();
                        box->button(QMessageBox::Yes)->click();
                    } else {
                        static_cast<QDialog *>(modal)->accept();
                    }
                },
                Qt::QueuedConnection);
        },
        true);
    RunWindow::focusOn(w.get(), w->mmSQLText);
    QTest::keyClick(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(readFileBytes(path), QByteArray("select 1\r\n-- changed"));
    QCOMPARE(w->sqlFileName(), path);
    QVERIFY(!w->sqlFileChanged());
    w->close();
    QCOMPARE(filesIn(home.folder()), QStringList());
}

void TestJournalWindow::damagedJournalSetAsideAndNamed()
{
    StateHome home;
    QDir().mkpath(home.folder());
    const QString damaged = home.folder() + QStringLiteral("/1-2.journal");
    {
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a journal at all");
    }
    auto w = startWindow();
    QCOMPARE(w->StatusBar->text(),
             QStringLiteral("A damaged session journal was set aside as %1.damaged.").arg(damaged));
    QCOMPARE(editorLines(w->mmSQLText), welcomeLines());
    QVERIFY(w->sessionJournal());
    QVERIFY(QFile::exists(damaged + QStringLiteral(".damaged")));
    w->close();
    QCOMPARE(filesIn(home.folder()), QStringList{"1-2.journal.damaged"});
}

void TestJournalWindow::twoWindowsKeepTheirOwn()
{
    StateHome home;
    auto a = startWindow();
    auto b = startWindow();
    QVERIFY(b->StatusBar->text() == InitialStatus);
    setEditorText(a->mmSQLText, QStringLiteral("text of a"));
    setEditorText(b->mmSQLText, QStringLiteral("text of b"));
    QTRY_COMPARE(stateOf(a->sessionJournal()->path()).text, QStringLiteral("text of a"));
    QTRY_COMPARE(stateOf(b->sessionJournal()->path()).text, QStringLiteral("text of b"));
    QCOMPARE(filesIn(home.folder()).size(), 2);
    // A third one while both live recovers neither.
    auto c = startWindow();
    QCOMPARE(editorLines(c->mmSQLText), welcomeLines());
    c->close();
    a->close();
    QCOMPARE(filesIn(home.folder()), QStringList{QFileInfo(b->sessionJournal()->path()).fileName()});
    b->close();
    QCOMPARE(filesIn(home.folder()), QStringList());
}

void TestJournalWindow::passwordNeverInTheJournal()
{
    StateHome home;
    const QString password = QStringLiteral("Jr9-pass\"word;{x}");
    QTemporaryDir db;
    const QString dbPath = db.filePath(QStringLiteral("j.db"));
    {
        QFile f(dbPath);
        f.open(QIODevice::WriteOnly); // an empty file is an empty SQLite database
    }
    {
        RunWindow w(RunWindow::Login{QStringLiteral("scott"), password, dbPath});
        w.run(QStringLiteral("create table t(k integer)"));
        w.run(QStringLiteral("select * from t"));
        QTest::keyClicks(w->mmSQLText, QStringLiteral("select 2"));
        QTRY_VERIFY(stateOf(w->sessionJournal()->path()).text == QStringLiteral("select 2"));
        w.abandon();
    }
    int files = 0;
    for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ++files;
        QVERIFY(bytes.contains("select 2"));
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
        QVERIFY(!bytes.contains("Password="));
        QVERIFY(!bytes.contains(dbPath.toUtf8()));
    }
    QCOMPARE(files, 1);
}

void TestJournalWindow::folderThatCannotBeWritten()
{
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath(QStringLiteral("state")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_STATE_HOME", blocker.fileName().toUtf8());
    auto w = startWindow();
    QVERIFY(!w->sessionJournal());
    QVERIFY2(w->StatusBar->text().startsWith(QStringLiteral("This session is not journalled: ")),
             qPrintable(w->StatusBar->text()));
    QCOMPARE(editorLines(w->mmSQLText), welcomeLines());
    // Typing and closing go on as ever.
    QTest::keyClicks(w->mmSQLText, QStringLiteral("x"));
    QTest::qWait(1200);
    w->close();
}

void TestJournalWindow::switchedOff()
{
    StateHome home;
    qputenv("ZEMBRIO_NO_JOURNAL", "1");
    auto w = startWindow();
    QVERIFY(!w->sessionJournal());
    QCOMPARE(w->StatusBar->text(), InitialStatus);
    QTest::keyClicks(w->mmSQLText, QStringLiteral("x"));
    w.reset();
    QVERIFY(!QFileInfo::exists(home.folder()));
}

// Typing into a large text writes what was typed, not the text again.
void TestJournalWindow::typingWritesWhatChanged()
{
    StateHome home;
    auto w = startWindow();
    const QString path = w->sessionJournal()->path();
    const QString big = lines(5 << 20, QStringLiteral("big"));
    setEditorText(w->mmSQLText, big);
    QTRY_VERIFY_WITH_TIMEOUT(stateOf(path).text.size() == big.size() - 2, 30000);
    moveCaretToEnd(w->mmSQLText);
    w->mmSQLText->setFocus();
    for (int round = 0; round < 3; ++round) {
        const qint64 before = QFileInfo(path).size();
        const QString typed = QStringLiteral(" select %1").arg(round);
        QTest::keyClicks(w->mmSQLText, typed);
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(path).text.endsWith(typed), 10000);
        QVERIFY2(QFileInfo(path).size() - before < 64 << 10, qPrintable(QString::number(QFileInfo(path).size())));
    }
    QCOMPARE(stateOf(path).text, editorText(w->mmSQLText));
    w->close();
}

// A script that dies between its statements comes back whole, with how far
// it had got; the session that recovered it runs no script.
void TestJournalWindow::scriptRecoveredWhole()
{
    StateHome home;
    const QString script = QStringLiteral(
        "-- three of them\r\ninsert into t values (1);\r\ninsert into t values (2);\r\nselect * from t");
    QString path;
    {
        RunWindow w(QStringLiteral("create table t(k integer);"));
        w.run(QStringLiteral("select 1"));
        setEditorText(w->mmSQLText, script);
        w->click(w->btnRunMultipleSQL);
        QTRY_VERIFY_WITH_TIMEOUT(w->commandHistory().size() >= 2, 10000);
        path = w->sessionJournal()->path();
        w.abandon();
    }
    const QStringList history = stateOf(path).history;
    // Normally the first statement alone; a slow machine may get further.
    const int started = int(history.size()) - 1;
    QVERIFY(started == 1 || started == 2);
    QString ended = endedAt(path);
    {
        auto w = startWindow();
        QCOMPARE(editorText(w->mmSQLText), script);
        QCOMPARE(w->StatusBar->text(), QStringLiteral("The script and %1 commands of a session that ended unexpectedly "
                                                      "at %2 were recovered; it had started %3 of its 3 statements.")
                                           .arg(started + 1)
                                           .arg(ended)
                                           .arg(started));
        QCOMPARE(w->commandHistory().mid(0, 2), (QStringList{"select 1", "insert into t values (1)"}));
    }
    // Died again without a change: the text is still the script's, and no
    // script runs.
    ended = endedAt(path);
    auto w = startWindow();
    QCOMPARE(editorText(w->mmSQLText), script);
    QCOMPARE(w->StatusBar->text(),
             QStringLiteral("The text and %1 commands of a session that ended unexpectedly at %2 were recovered.")
                 .arg(started + 1)
                 .arg(ended));
    w->close();
}

void TestJournalWindow::scriptThatEndedIsNotRecovered()
{
    StateHome home;
    QString path;
    {
        RunWindow w(QStringLiteral("create table t(k integer);"));
        setEditorText(w->mmSQLText, QStringLiteral("insert into t values (1);\r\nselect * from t"));
        w->click(w->btnRunMultipleSQL);
        QTRY_VERIFY_WITH_TIMEOUT(!w->ScriptTimer->isActive(), 10000);
        QTest::keyClicks(w->mmSQLText, QStringLiteral("select 2"));
        path = w->sessionJournal()->path();
        QTRY_VERIFY(stateOf(path).text == QStringLiteral("select 2"));
        w.abandon();
    }
    auto w = startWindow();
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select 2"));
    QVERIFY2(w->StatusBar->text().startsWith(QStringLiteral("The text and 2 commands")),
             qPrintable(w->StatusBar->text()));
    w->close();
}

// The start-up connect's message would hide what the journal had to say:
// it follows that message, and a start with nothing to say shows the
// message alone.
void TestJournalWindow::noticesSurviveTheConnect()
{
    StateHome home;
    QString path;
    {
        RunWindow w(QStringLiteral("create table t(k integer);"));
        w.run(QStringLiteral("insert into t values (1)"));
        path = w->sessionJournal()->path();
        w.abandon();
    }
    const QString ended = endedAt(path);
    {
        RunWindow w(QStringLiteral("create table t(k integer);"));
        QCOMPARE(w->StatusBar->text(),
                 QStringLiteral("Connection was created. The text and 1 command of a session that "
                                "ended unexpectedly at %1 were recovered.")
                     .arg(ended));
    }
    RunWindow normal(QStringLiteral("create table t(k integer);"));
    QCOMPARE(normal->StatusBar->text(), QStringLiteral("Connection was created"));
}

void TestJournalWindow::writeFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the folder fills up between two edits") << "full";
    QTest::newRow("the folder fills up while the journal is written afresh") << "full afresh";
    QTest::newRow("the folder is made read-only") << "read-only";
}

// A write that fails leaves the journal as it was before it (a record cut
// short is cut off), says once that the session is no longer journalled,
// and the window goes on as ever.
void TestJournalWindow::writeFails()
{
    QFETCH(QString, how);
    StateHome home;
    QVERIFY(QDir().mkpath(home.folder()));
    std::unique_ptr<FileFaults::Full> full;
    std::unique_ptr<FileFaults::ReadOnly> readOnly;
    if (how.startsWith(QStringLiteral("full")))
        full = std::make_unique<FileFaults::Full>(how == QStringLiteral("full") ? 1 << 20 : 3 << 20);
    RunWindow w(QStringLiteral("create table t(k integer);"));
    SessionJournal *journal = w->sessionJournal();
    QVERIFY(journal);
    const QString path = journal->path();
    w.run(QStringLiteral("insert into t values (1)"));
    // The run emptied the editor; that too is in the file before the disk fails.
    QTRY_VERIFY_WITH_TIMEOUT(stateOf(path).text.isEmpty() && journal->failure().isEmpty(), 10000);
    if (how == QStringLiteral("read-only"))
        readOnly = std::make_unique<FileFaults::ReadOnly>(home.folder());

    const QString failed = QStringLiteral("This session is no longer journalled: ");
    // Edits of 100 KB each until the small disk is full; for the others a
    // block at once, which the journal writes as a new file.
    const int block = how == QStringLiteral("full") ? 100 << 10 : 1200 << 10;
    QString held; // what the journal last held for sure
    for (int i = 0; i < 40 && !w->StatusBar->text().startsWith(failed); ++i) {
        w->mmSQLText->append(lines(block, QString::number(i)));
        const QString text = editorText(w->mmSQLText);
        QTRY_VERIFY_WITH_TIMEOUT(w->StatusBar->text().startsWith(failed) || stateOf(path).text == text, 20000);
        if (!w->StatusBar->text().startsWith(failed))
            held = text;
    }
    QVERIFY2(w->StatusBar->text().startsWith(failed), qPrintable(w->StatusBar->text()));
    QVERIFY(!journal->failure().isEmpty());
    QVERIFY2(w->StatusBar->text().contains(how == QStringLiteral("read-only") ? QStringLiteral("Read-only file system")
                                                                              : QStringLiteral("No space left")),
             qPrintable(w->StatusBar->text()));

    // The file reads whole, as it stood before the failed write.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Journal::Parsed parsed = Journal::parse(bytes);
    QCOMPARE(parsed.validLength, bytes.size());
    QCOMPARE(parsed.state.history, QStringList{"insert into t values (1)"});
    QCOMPARE(parsed.state.text, held);
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));

    // Said once; runs and typing go on, unjournalled.
    w.run(QStringLiteral("select * from t"));
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Command was carried out. RecordSet was returned."));
    QTest::keyClicks(w->mmSQLText, QStringLiteral("x"));
    w->journalText(); // the tick
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Command was carried out. RecordSet was returned."));
    QCOMPARE(stateOf(path).history, QStringList{"insert into t values (1)"});
}

// A journal damaged in its middle (bits flipped inside a pasted text)
// comes back with what could be read around the damage; the status line
// says part could not be read, and the damaged file stays after the close.
void TestJournalWindow::damagedInTheMiddleRecoveredInPart()
{
    StateHome home;
    QDir().mkpath(home.folder());
    const QString path = home.folder() + QStringLiteral("/1-2.journal");
    const qint64 t = QDateTime::currentMSecsSinceEpoch() - 60000;
    QByteArray paste = Journal::editsRecord({{0, 0, QByteArray(100 << 10, 'p')}}, t + 2);
    for (const int at : {3000, 40000, 90001})
        paste[at] = char(paste[at] ^ 0x04);
    const QByteArray bytes = Journal::header() + Journal::runRecord("select 1", t + 1) + paste
                             + Journal::runRecord("select 2", t + 3) + Journal::textRecord("typed after", t + 4);
    QVERIFY(writeFileBytes(path, bytes));
    const QString ended = QDateTime::fromMSecsSinceEpoch(t + 4).toString(QStringLiteral("HH:mm"));

    auto w = startWindow();
    QCOMPARE(w->StatusBar->text(),
             QStringLiteral("The text and 2 commands of a session that ended unexpectedly at %1 were recovered. "
                            "Part of that session could not be read. A damaged session journal was set aside as "
                            "%2.damaged.")
                 .arg(ended, path));
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("typed after"));
    QCOMPARE(readFileBytes(path + QStringLiteral(".damaged")), bytes);
    w->close();
    QCOMPARE(filesIn(home.folder()), QStringList{"1-2.journal.damaged"});
}

// Ctrl+S of a large file holds the window while the file is written: what
// was typed just before is in the journal by then, so an end in the middle
// of the save does not lose it.
void TestJournalWindow::typingInTheJournalBeforeASave()
{
    StateHome home;
    QTemporaryDir files;
    const QString file = QDir(files.path()).filePath(QStringLiteral("query.sql"));
    QVERIFY(writeFileBytes(file, "select 1\n"));
    auto w = startWindow();
    {
        ModalWatcher open([&file](QWidget *modal) { chooseFile(modal, file); });
        RunWindow::focusOn(w.get(), w->mmSQLText);
        QTest::keyClick(w->mmSQLText, Qt::Key_O, Qt::ControlModifier);
    }
    QCOMPARE(w->sqlFileName(), file);
    SessionJournal *journal = w->sessionJournal();
    QTRY_COMPARE(stateOf(journal->path()).text, QStringLiteral("select 1\r\n"));

    // Typed and saved at once: the journal's timer has not come round.
    QTest::keyClick(w->mmSQLText, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->mmSQLText, QStringLiteral("-- typed"));
    QString journalled; // the journal's text while the file is written
    const QThread *window = QThread::currentThread();
    {
        filecalls::FaultScope watch([&](filecalls::Attempt &a) {
            if (a.call == filecalls::Call::Write && QThread::currentThread() == window && journalled.isNull()) {
                journal->flush();
                journalled = stateOf(journal->path()).text;
            }
            return 0;
        });
        QTest::keyClick(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(readFileBytes(file), QByteArray("select 1\n-- typed"));
    QCOMPARE(journalled, QStringLiteral("select 1\r\n-- typed"));
}

QTEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
