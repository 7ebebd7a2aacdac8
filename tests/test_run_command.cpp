// Running the editor's command through the real window: the end state of
// each kind of run (status, Tag, grid, history lists, log, editor), the
// auto-refresh re-run, the error box of a data-access error, a describe,
// a run on a closed connection and the wait cursor.
#include "ui/ApplicationTitle.h"
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "editor/EditorText.h"
#include "execution/CommandText.h"
#include "grid/DBGrid.h"
#include "support/ModalWatcher.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {
// The three employees have distinct names and numbers, so a wrong row or order shows up in the
// first column. empty_t gives a result that has titles but no records.
const char *const kFixture = R"SQL(
CREATE TABLE emp (empno INTEGER PRIMARY KEY, ename VARCHAR(10) NOT NULL, sal NUMBER(7,2));
INSERT INTO emp VALUES (1, 'KING', 5000), (2, 'SCOTT', 3000), (3, 'ADAMS', 1100);
CREATE TABLE empty_t (id INTEGER, label TEXT);
)SQL";

const QString kWithRows = QStringLiteral("Command was carried out. RecordSet was returned.");
// This text is also the beginning of kWithRows, so the tests compare the whole status and never
// just its start.
const QString kNoRows = QStringLiteral("Command was carried out.");
// Changes a name that the queries read back, so a grid showing KONG proves that the query ran
// again after the update.
const QString kUpdate = QStringLiteral("update emp set ename = 'KONG' where empno = 1");

// The statement a describe is turned into, character for character, as edtLast must show it. The
// caller passes the table name in upper case: "desc emp" looks for 'EMP'.
QString describeQuery(const QString &name)
{
    return QStringLiteral("select CNAME as \"Column\", COLTYPE as \"Type\", WIDTH as \"Width\", NULLS as "
                          "\"Null Value\", CHARACTER_SET_NAME as \"Character Set\"  from col where tname = '")
           + name + QStringLiteral("' ORDER BY COLNO ASC");
}

// Wraps the connection's will-execute handler: counts executions and notes
// the cursor and the Connect button's caption at that moment.
struct ExecuteSpy {
    int count = 0;
    QStringList texts;
    QList<int> cursorShapes; // -1: no override cursor
    QStringList connectCaptions;

    explicit ExecuteSpy(TfrmMain *w)
    {
        // The window's own handler is kept and called last, so its work still happens and an
        // execution is counted even if that handler throws.
        auto inner = w->ADOConnection1->willExecute;
        // The handler holds the spy's address and is not put back, so the spy must live as long as
        // statements run on this connection.
        w->ADOConnection1->willExecute = [this, w, inner](const QString &text) {
            ++count;
            texts << text;
            const QCursor *c = QApplication::overrideCursor();
            cursorShapes << (c ? int(c->shape()) : -1);
            connectCaptions << w->btConnect->text();
            inner(text);
        };
    }
};
}

class RunCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void endState_data();
    void endState();
    void nestedRunStopsAtOneLevel();
    void noRowsKnownByKindNotText();
    void dataAccessErrorShowsBox_data();
    void dataAccessErrorShowsBox();
    void closedConnectionReopensFirst();
    void waitCursorDuringExecution_data();
    void waitCursorDuringExecution();

private:
    TestDataHome dataHome;
};

void RunCommandTest::endState_data()
{
    // Each of these runs must return a recordset, because endState expects Tag 1 after them.
    QTest::addColumn<QStringList>("before"); // runs first, auto-refresh as below
    QTest::addColumn<bool>("autoRefresh");
    QTest::addColumn<QString>("text"); // the editor text of the run
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("titles"); // empty: no result open
    QTest::addColumn<QStringList>("firstColumn");
    QTest::addColumn<QString>("lastCommand"); // edtLast
    QTest::addColumn<QStringList>("historyAdded");
    QTest::addColumn<QStringList>("recordsetAdded");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QString>("editorAfter");
    QTest::addColumn<int>("executions"); // of this run, nested runs included

    const QString names = QStringLiteral("select ename from emp order by empno");
    const QString error = QStringLiteral("select * from nope");
    const QString multi = QStringLiteral("-- who earns least\r\nselect ename\r\nfrom emp\r\nwhere empno = 3;");

    QTest::newRow("query with rows") << QStringList() << true << names << kWithRows << 1 << QStringList{"ename"}
                                     << QStringList{"KING", "SCOTT", "ADAMS"} << names << QStringList{names}
                                     << QStringList{names} << QStringList{names} << QString() << 1;
    // Comment line and semicolon are dropped from the command in edtLast, while the history, the
    // recordset list and the log keep the text as typed.
    QTest::newRow("comment line, lines and semicolon: lists get the editor text")
        << QStringList() << true << multi << kWithRows << 1 << QStringList{"ename"} << QStringList{"ADAMS"}
        << QStringLiteral("select ename\r\nfrom emp\r\nwhere empno = 3") << QStringList{multi} << QStringList{multi}
        << QStringList{multi} << QString() << 1;
    // An open result without records differs from no result: the titles are there and the first
    // column is an empty list.
    QTest::newRow("empty table: titles, no rows")
        << QStringList() << true << QStringLiteral("select * from empty_t") << kWithRows << 1
        << QStringList{"id", "label"} << QStringList() << QStringLiteral("select * from empty_t")
        << QStringList{"select * from empty_t"} << QStringList{"select * from empty_t"}
        << QStringList{"select * from empty_t"} << QString() << 1;

    const QString king = QStringLiteral("select ename from emp where empno = 1");
    // Two executions: the update, then king again. The end state is that of the second, with its
    // status, Tag and edtLast, while history and log gain both texts in the order they ran.
    QTest::newRow("no rows, then auto-refresh re-runs the query")
        << QStringList{king} << true << kUpdate << kWithRows << 1 << QStringList{"ename"} << QStringList{"KONG"} << king
        << QStringList{kUpdate, king} << QStringList{king} << QStringList{kUpdate, king} << QString() << 2;
    // The update closes the result of the earlier query, so without a re-run no titles are left
    // and Tag is 0.
    QTest::newRow("no rows, auto-refresh off")
        << QStringList{king} << false << kUpdate << kNoRows << 0 << QStringList() << QStringList() << kUpdate
        << QStringList{kUpdate} << QStringList() << QStringList{kUpdate} << QString() << 1;
    // Auto-refresh is on, but the recordset list is still empty, so the update stays the only
    // execution.
    QTest::newRow("no rows, nothing to re-run yet")
        << QStringList() << true << kUpdate << kNoRows << 0 << QStringList() << QStringList() << kUpdate
        << QStringList{kUpdate} << QStringList() << QStringList{kUpdate} << QString() << 1;

    const QString upper = QStringLiteral("  SELECT ename FROM emp WHERE empno = 1");
    // The leading blanks do not hide the SELECT from the check, and they stay in the command that
    // edtLast shows.
    QTest::newRow("newest entry: blanks and upper-case SELECT is re-run")
        << QStringList{upper} << true << kUpdate << kWithRows << 1 << QStringList{"ename"} << QStringList{"KONG"}
        << QStringLiteral("  SELECT ename FROM emp WHERE empno = 1") << QStringList{kUpdate, upper}
        << QStringList{upper} << QStringList{kUpdate, upper} << QString() << 2;
    const QString commented = QStringLiteral("-- the names\r\nselect ename from emp");
    // The check looks at the start of the entry as it was typed, so a comment line in front is
    // enough to prevent the re-run.
    QTest::newRow("newest entry begins with a comment line: not re-run")
        << QStringList{commented} << true << kUpdate << kNoRows << 0 << QStringList() << QStringList() << kUpdate
        << QStringList{kUpdate} << QStringList() << QStringList{kUpdate} << QString() << 1;
    const QString with = QStringLiteral("with n as (select ename from emp) select * from n");
    QTest::newRow("newest entry begins with WITH: not re-run")
        << QStringList{with} << true << kUpdate << kNoRows << 0 << QStringList() << QStringList() << kUpdate
        << QStringList{kUpdate} << QStringList() << QStringList{kUpdate} << QString() << 1;

    const QString desc = QStringLiteral("desc emp");
    // The lists keep the short "desc emp", while edtLast shows the query that was executed in its
    // place.
    QTest::newRow("describe: rows of the col view")
        << QStringList{names} << true << desc << kWithRows << 1
        << QStringList{"Column", "Type", "Width", "Null Value", "Character Set"} << QStringList{"EMPNO", "ENAME", "SAL"}
        << describeQuery("EMP") << QStringList{desc} << QStringList{desc} << QStringList{desc} << QString() << 1;
    // Only the newest entry counts: the SELECT before the describe is not searched for, so there
    // is one execution.
    QTest::newRow("describe as newest entry: auto-refresh runs nothing")
        << QStringList{names, desc} << true << kUpdate << kNoRows << 0 << QStringList() << QStringList() << kUpdate
        << QStringList{kUpdate} << QStringList() << QStringList{kUpdate} << QString() << 1;

    // A failed text still enters the history, but neither the recordset list nor the log, and it
    // starts no auto-refresh although names could be re-run.
    QTest::newRow("server error: message, editor kept, nothing logged")
        << QStringList{names} << true << error << QStringLiteral("no such table: nope") << 0 << QStringList()
        << QStringList() << error << QStringList{error} << QStringList() << QStringList() << error << 1;
}

void RunCommandTest::endState()
{
    QFETCH(QStringList, before);
    QFETCH(bool, autoRefresh);
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(int, tag);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, firstColumn);
    QFETCH(QString, lastCommand);
    QFETCH(QStringList, historyAdded);
    QFETCH(QStringList, recordsetAdded);
    QFETCH(QStringList, logged);
    QFETCH(QString, editorAfter);
    QFETCH(int, executions);

    RunWindow w(kFixture);
    w->cbxShowRecordSet->setChecked(autoRefresh);
    for (const QString &earlier : before)
        w.run(earlier);
    // Makes sure the earlier runs ended with a result open; otherwise a row could pass from the
    // wrong starting point.
    QCOMPARE(w->statusTag(), before.isEmpty() ? 0 : 1);
    // The lists and the log are noted after the earlier runs, so the table rows name only what the
    // run under test adds.
    const QStringList history = w->commandHistory();
    const QStringList recordsets = w->recordsetCommands();
    const QString log = w.logText();

    // Placed after the earlier runs, so the count covers this run and a re-run nested in it.
    ExecuteSpy spy(w.get());
    // Typed rather than set, so the editor has undo history for the run to clear.
    clearEditor(w->mmSQLText);
    w->mmSQLText->insert(text);
    // Guards the test itself: the line ends must survive the typing, as the lists are later
    // compared with this exact text.
    QCOMPARE(editorText(w->mmSQLText), text);
    w->click(w->btRunSQL);

    QCOMPARE(w->StatusBar->text(), status);
    QCOMPARE(w->statusTag(), tag);
    if (titles.isEmpty()) {
        // A row count of -1 means that no result is open; an open result without records would
        // give 0.
        QCOMPARE(w.gridRows(), -1);
    } else {
        QCOMPARE(w.gridTitles(), titles);
        QCOMPARE(w.gridColumn(0), firstColumn);
    }
    QCOMPARE(w->edtLast->text(), lastCommand);
    QCOMPARE(w->commandHistory(), history + historyAdded);
    // After a run the index stands one past the newest entry: with two entries it is 2.
    QCOMPARE(w->historyIndex(), int(w->commandHistory().size()));
    QCOMPARE(w->recordsetCommands(), recordsets + recordsetAdded);
    // The new entries are appended to the old log in order, so the comparison also fails if
    // earlier text was changed or an entry came twice.
    QString expectedLog = log;
    for (const QString &entry : logged)
        expectedLog += RunWindow::logEntry(entry);
    QCOMPARE(w.logText(), expectedLog);
    QCOMPARE(editorText(w->mmSQLText), editorAfter);
    // Only a run that empties the editor clears the undo history; after a server error the text
    // stays, so nothing is checked.
    if (editorAfter.isEmpty())
        QVERIFY(!w->mmSQLText->isUndoAvailable());
    QCOMPARE(spy.count, executions);
}

void RunCommandTest::nestedRunStopsAtOneLevel()
{
    // A re-run that itself returns no recordset would meet the auto-refresh
    // condition again. SQLite cannot make a stored query lose its result, so
    // the will-execute hook reports "no recordset" for every re-run.
    RunWindow w(kFixture);
    const QString query = QStringLiteral("select ename from emp");
    w.run(query);
    int executions = 0;
    auto inner = w->ADOConnection1->willExecute;
    w->ADOConnection1->willExecute = [&](const QString &text) {
        inner(text);
        // The first execution is the update and passes; the second is the re-run and throws. The
        // upper limit of 10 ends the throwing, so an endless chain of re-runs would fail the count
        // below instead of hanging the test.
        if (++executions > 1 && executions < 10)
            throw ENoRecordset(QStringLiteral("ADODataSet1"));
    };
    const QString log = w.logText();

    w.run(kUpdate);
    QCOMPARE(executions, 2);
    QCOMPARE(w->StatusBar->text(), kNoRows);
    QCOMPARE(w->statusTag(), 0);
    // The query appears twice because the re-run is entered like any other run, even though it
    // brings no recordset.
    QCOMPARE(w->commandHistory(), QStringList({query, kUpdate, query}));
    // Only the first run of the query returned a recordset, so the re-run adds nothing here.
    QCOMPARE(w->recordsetCommands(), QStringList({query}));
    // Having no recordset is not an error, so the re-run is logged as well.
    QCOMPARE(w.logText(), log + RunWindow::logEntry(kUpdate) + RunWindow::logEntry(query));
    QCOMPARE(editorText(w->mmSQLText), QString());
}

void RunCommandTest::noRowsKnownByKindNotText()
{
    RunWindow w(kFixture);
    const QString log = w.logText();

    // Under another name the dataset's "no rows" reads differently, and a
    // statement without rows is still no error.
    w->ADODataSet1->setObjectName(QStringLiteral("dsResult"));
    ModalWatcher box(acceptBox);
    w.run(kUpdate);
    // The watcher would have answered a box, so a count of 0 shows that none appeared.
    QCOMPARE(box.answered(), 0);
    QCOMPARE(w->StatusBar->text(), kNoRows);
    QCOMPARE(w.logText(), log + RunWindow::logEntry(kUpdate));

    // Another object's error with the very text of "no rows" is an error.
    w->ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    // This replaces the window's handler without calling it and throws before the statement is
    // executed. The type is the general EDatabaseError, not ENoRecordset, and only that tells it
    // from "no rows".
    w->ADOConnection1->willExecute = [](const QString &) {
        throw EDatabaseError(QStringLiteral("ADODataSet1"), QStringLiteral("Recordset is not open"));
    };
    setEditorText(w->mmSQLText, kUpdate);
    w->btRunSQL->click();
    QCOMPARE(box.answered(), 1);
    // The box puts the object's name and a colon before the message and ends it with a full stop.
    QCOMPARE(box.boxText, QStringLiteral("ADODataSet1: Recordset is not open."));
    QCOMPARE(w.logText(), log + RunWindow::logEntry(kUpdate));
}

void RunCommandTest::dataAccessErrorShowsBox_data()
{
    // Each text has no command left once comment lines, blanks and the semicolon are taken away.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty editor") << QString();
    QTest::newRow("only comment lines") << QStringLiteral("-- a note\r\n-- another");
    QTest::newRow("only blanks") << QStringLiteral("   \r\n\t");
    QTest::newRow("only a semicolon") << QStringLiteral(";");
}

void RunCommandTest::dataAccessErrorShowsBox()
{
    QFETCH(QString, text);
    RunWindow w(kFixture);
    // Leaves a result open, Tag at 1 and a query that auto-refresh could re-run, so the checks
    // below can tell that the failed run closed, reset and re-ran as they expect.
    w.run(QStringLiteral("select ename from emp"));
    const QString status = w->StatusBar->text();
    const QStringList recordsets = w->recordsetCommands();
    const QString log = w.logText();
    ExecuteSpy spy(w.get());

    // The user's click: the error reaches the default error display.
    setEditorText(w->mmSQLText, text);
    // Read back from the editor, since the history must hold the text in the form the editor gives
    // it.
    const QString editorBefore = editorText(w->mmSQLText);
    ModalWatcher box(acceptBox);
    // Qt ignores click() on a disabled button, so without this check a disabled button would look
    // like a missing error box.
    QVERIFY(w->btRunSQL->isEnabled());
    w->btRunSQL->click();

    QCOMPARE(box.answered(), 1);
    QCOMPARE(box.boxText, QStringLiteral("ADOCommand1: Missing CommandText property."));
    QCOMPARE(box.boxTitle, w.dataSource());
    QCOMPARE(applicationTitle(), w.dataSource());
    // The status line keeps the text of the earlier run, although Tag goes back to 0 and the
    // result is closed.
    QCOMPARE(w->StatusBar->text(), status);
    QCOMPARE(w->statusTag(), 0);
    QCOMPARE(w.gridRows(), -1);
    QCOMPARE(w->edtLast->text(), QString());
    // The text enters the history before the missing command is noticed, even when it is empty.
    QCOMPARE(w->commandHistory().last(), editorBefore);
    QCOMPARE(w->historyIndex(), int(w->commandHistory().size()));
    QCOMPARE(w->recordsetCommands(), recordsets);
    QCOMPARE(w.logText(), log);
    QCOMPARE(editorText(w->mmSQLText), editorBefore);
    QCOMPARE(spy.count, 0); // nothing executed, no auto-refresh
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void RunCommandTest::closedConnectionReopensFirst()
{
    RunWindow w(kFixture);
    w->click(w->btConnect); // disconnects
    QVERIFY(!w->ADOConnection1->connected());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w->btRunSQL->isEnabled());
    // Emptied so that the text checked at the end can only come from the reconnect.
    w->Label1->clear();

    // A click in code runs while the button is disabled, as Refresh or a
    // running script does after a disconnect.
    ExecuteSpy spy(w.get());
    w.run(QStringLiteral("select ename from emp where empno = 2"));
    QVERIFY(w->ADOConnection1->connected());
    // The spy notes the caption when the statement is about to run, so "Disconnect" there shows
    // that the connection was already open.
    QCOMPARE(spy.connectCaptions, QStringList{"Disconnect"}); // reopened before the statement ran
    QVERIFY(w->btRunSQL->isEnabled());
    QVERIFY(w->ButtonPanel->isVisible());
    QCOMPARE(w->Label1->text(), QStringLiteral("u@") + w.dataSource());
    QCOMPARE(w->StatusBar->text(), kWithRows);
    QCOMPARE(w.gridColumn(0), QStringList{"SCOTT"});
}

void RunCommandTest::waitCursorDuringExecution_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("executions");
    QTest::newRow("rows") << QStringLiteral("select * from emp") << kWithRows << 1;
    // The auto-refresh box is not touched in this test, so the second execution relies on it being
    // checked when the window starts.
    QTest::newRow("no rows, re-run") << kUpdate << kWithRows << 2;
    QTest::newRow("server error") << QStringLiteral("select * from nope") << QStringLiteral("no such table: nope") << 1;
}

void RunCommandTest::waitCursorDuringExecution()
{
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(int, executions);
    RunWindow w(kFixture);
    // Gives the update in the second row a query to re-run.
    w.run(QStringLiteral("select ename from emp"));
    ExecuteSpy spy(w.get());
    w.run(text);
    QCOMPARE(w->StatusBar->text(), status);
    // Checked before the loop, which would pass without testing anything if no execution had been
    // noted.
    QCOMPARE(spy.count, executions);
    // One shape was noted for each execution, so the cursor is checked during the nested re-run
    // too.
    for (int shape : spy.cursorShapes)
        QCOMPARE(shape, int(Qt::WaitCursor));
    // No override cursor may remain after the run, whether it ended with rows, with a re-run or
    // with a server error.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(RunCommandTest)
#include "test_run_command.moc"
