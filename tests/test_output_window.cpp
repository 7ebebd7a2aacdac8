// The Output window: an entry for each command, as Ctrl+Enter, a failure
// and a script leave it, with a driver's messages; the newest entry in view
// unless the user scrolled up; the entries of a moment laid out together;
// the caps on entries and on one statement's
// messages; Ctrl+Shift+O; the whole command on a double click; a script's
// own lines.
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"
#include "execution/OutputWindow.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {
void ctrlEnter(RunWindow &w, const QString &text)
{
    RunWindow::focusOn(w.get(), w->mmSQLText);
    setEditorText(w->mmSQLText, text);
    QTest::keyClick(w->mmSQLText, Qt::Key_Return, Qt::ControlModifier);
}

OutputWindow *output(RunWindow &w)
{
    return w->findChild<OutputWindow *>(QStringLiteral("OutputDlg"));
}

// The view as it is, without laying out what waits.
QPlainTextEdit *shownText(OutputWindow &o)
{
    return o.findChild<QPlainTextEdit *>(QStringLiteral("mmOutput"));
}

QStringList viewLines(OutputWindow *o)
{
    return o->view()->toPlainText().split(QLatin1Char('\n'));
}

OutputEntry numbered(int i)
{
    OutputEntry e;
    e.time = QTime(12, 0);
    e.command = QStringLiteral("#%1").arg(i);
    e.outcome = QStringLiteral("Command was carried out.");
    e.milliseconds = 1;
    return e;
}
} // namespace

class TestOutputWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void scriptEntries();
    void driverMessages();
    void newestStaysInView();
    void entriesComeTogether_data();
    void entriesComeTogether();
    void caps();
    void showAndHide();
    void wholeCommand();
    void scriptLines();
    void entryLines_data();
    void entryLines();

private:
    TestDataHome dataHome;
    QTemporaryDir ini;
};

// The stand-in driver of no known family, whose "warn me" succeeds with
// information; the driver manager reads its configuration once.
void TestOutputWindow::initTestCase()
{
    QFile inst(ini.filePath(QStringLiteral("odbcinst.ini")));
    QFile odbc(ini.filePath(QStringLiteral("odbc.ini")));
    QVERIFY(inst.open(QIODevice::WriteOnly) && odbc.open(QIODevice::WriteOnly));
    inst.write("[Zembrio Messages]\nDriver=" ZEMBRIO_MESSAGES_DRIVER "\n");
    odbc.write("[zembrio_messages]\nDriver=Zembrio Messages\n");
    qputenv("ODBCSYSINI", QFile::encodeName(ini.path()));
    qputenv("ODBCINI", QFile::encodeName(odbc.fileName()));
}

void TestOutputWindow::entries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<qint64>("returned");
    QTest::addColumn<qint64>("affected");
    QTest::addColumn<QString>("facts"); // the entry's second line

    QTest::newRow("query") << QStringLiteral("select x from t")
                           << QStringLiteral("Command was carried out. RecordSet was returned.") << qint64(2)
                           << qint64(-1)
                           << QStringLiteral(
                                  "    Command was carried out. RecordSet was returned.  |  2 rows returned");
    QTest::newRow("insert") << QStringLiteral("insert into t values (3)") << QStringLiteral("Command was carried out.")
                            << qint64(-1) << qint64(1)
                            << QStringLiteral("    Command was carried out.  |  1 row affected");
    QTest::newRow("failure") << QStringLiteral("select * from nosuch") << QStringLiteral("no such table: nosuch")
                             << qint64(-1) << qint64(-1) << QStringLiteral("    no such table: nosuch");
}

// One entry per Ctrl+Enter, with the status line's outcome; the window
// opens not by itself, and the editor keeps the focus.
void TestOutputWindow::entries()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(qint64, returned);
    QFETCH(qint64, affected);
    QFETCH(QString, facts);
    RunWindow w(QStringLiteral("create table t (x); insert into t values (1), (2);"));
    ctrlEnter(w, text);

    OutputWindow *o = output(w);
    QVERIFY(o);
    QCOMPARE(o->entryCount(), 1);
    const OutputEntry &e = o->entry(0);
    QCOMPARE(e.command, text);
    QCOMPARE(e.outcome, outcome);
    QCOMPARE(w->StatusBar->text(), outcome);
    QCOMPARE(e.rowsReturned, returned);
    QCOMPARE(e.rowsAffected, affected);
    QVERIFY(e.milliseconds >= 0);
    QVERIFY(e.notes.messages.empty());
    const QStringList lines = viewLines(o);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QLatin1String("  ") + text));
    QCOMPARE(lines[1], facts + QStringLiteral("  |  %1 ms").arg(e.milliseconds));
    QVERIFY(!o->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->mmSQLText);
}

// Each statement of a script has its entry, in order.
void TestOutputWindow::scriptEntries()
{
    RunWindow w(QStringLiteral("create table t (x);"));
    setEditorText(w->mmSQLText,
                  QStringLiteral("insert into t values (1);\r\ninsert into nosuch values (2);\r\nselect x from t"));
    QTest::mouseClick(w->btnRunMultipleSQL, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !w->ScriptTimer->isActive(); }, 20000));

    OutputWindow *o = output(w);
    QCOMPARE(o->entryCount(), 3);
    QStringList got;
    for (int i = 0; i < 3; ++i)
        got << o->entry(i).command + QStringLiteral(" -> ") + o->entry(i).outcome;
    QCOMPARE(got, (QStringList{QStringLiteral("insert into t values (1) -> Command was carried out."),
                               QStringLiteral("insert into nosuch values (2) -> no such table: nosuch"),
                               QStringLiteral("select x from t -> Command was carried out. RecordSet was returned.")}));
}

// A driver's messages follow the entry's outcome, each with kind and code;
// the status line says what it always says.
void TestOutputWindow::driverMessages()
{
    RunWindow w(RunWindow::Login{QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("zembrio_messages")});
    ctrlEnter(w, QStringLiteral("update t set x = 1 -- warn me"));
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Command was carried out."));
    const QStringList lines = viewLines(output(w)).mid(2);
    QCOMPARE(lines, (QStringList{QStringLiteral("    warning 01004: String data, right truncated"),
                                 QStringLiteral("    warning 01000 (42): General warning")}));
}

// At the end the view follows the newest entry; scrolled up it stays where
// the user put it. The entries of a moment reach the view together, by
// themselves.
void TestOutputWindow::newestStaysInView()
{
    OutputWindow o(nullptr);
    o.show();
    QPlainTextEdit *text = shownText(o);
    QScrollBar *bar = text->verticalScrollBar();
    for (int i = 0; i < 300; ++i)
        o.add(numbered(i));
    QTRY_COMPARE(text->document()->blockCount(), 600);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(10);
    o.add(numbered(300));
    QTRY_COMPARE(text->document()->blockCount(), 602);
    QCOMPARE(bar->value(), 10);
    bar->setValue(bar->maximum());
    o.add(numbered(301));
    QTRY_COMPARE(text->document()->blockCount(), 604);
    QCOMPARE(bar->value(), bar->maximum());
}

// However the entries come (in bursts, past the cap, while the window is
// hidden), the view ends up with exactly the kept entries, in order.
void TestOutputWindow::entriesComeTogether_data()
{
    QTest::addColumn<QList<int>>("bursts"); // entries added at once; a negative count while hidden
    const int cap = OutputWindow::kMaxEntries;
    QTest::newRow("one burst") << QList<int>{500};
    QTest::newRow("bursts with pauses") << QList<int>{1, 2, 300, 1, 47};
    QTest::newRow("past the cap at once") << QList<int>{cap + 30};
    QTest::newRow("past the cap in bursts") << QList<int>{cap - 5, 3, 40, 1};
    QTest::newRow("every shown entry goes while hidden") << QList<int>{3, -(cap + 5), 1};
    QTest::newRow("some shown entries go while hidden") << QList<int>{cap - 2, -7, 4};
}

void TestOutputWindow::entriesComeTogether()
{
    QFETCH(QList<int>, bursts);
    OutputWindow o(nullptr);
    QPlainTextEdit *text = shownText(o);
    int added = 0;
    for (int burst : bursts) {
        o.setVisible(burst > 0);
        for (int i = 0; i < std::abs(burst); ++i)
            o.add(numbered(++added));
        if (burst < 0)
            continue;
        const int first = std::max(1, added - OutputWindow::kMaxEntries + 1);
        QStringList expected;
        for (int i = first; i <= added; ++i)
            expected += outputEntryLines(numbered(i), false);
        const QString whole = expected.join(QLatin1Char('\n'));
        QTRY_COMPARE(text->toPlainText(), whole);
        QCOMPARE(text->document()->blockCount(), int(expected.size()));
        QCOMPARE(o.entryCount(), added - first + 1);
        QCOMPARE(o.entry(0).command, numbered(first).command);
    }
}

// The oldest entries go past 10,000, and a statement's messages stop at
// 1 MB, with a line that says so.
void TestOutputWindow::caps()
{
    OutputWindow o(nullptr);
    for (int i = 1; i <= OutputWindow::kMaxEntries + 2; ++i)
        o.add(numbered(i));
    QCOMPARE(o.entryCount(), OutputWindow::kMaxEntries);
    QCOMPARE(o.entry(0).command, QStringLiteral("#3"));
    QCOMPARE(o.view()->document()->blockCount(), 2 * OutputWindow::kMaxEntries);
    QVERIFY(o.view()->document()->firstBlock().text().endsWith(QLatin1String("#3")));

    StatementNotes notes;
    const QString line(1000, QLatin1Char('x'));
    int kept = 0;
    while (notes.add(MessageKind::Output, QString(), line))
        ++kept;
    QVERIFY(notes.cut);
    QCOMPARE(kept, int(kStatementMessageBytes / (line.size() * sizeof(QChar))));
    QVERIFY(!notes.add(MessageKind::Output, QString(), QStringLiteral("short"))); // nothing after the cut
    OutputEntry e = numbered(0);
    e.notes = notes;
    const QStringList lines = outputEntryLines(e, false);
    QCOMPARE(lines.size(), 2 + kept + 1);
    QCOMPARE(lines.last(),
             QStringLiteral("    (the server's messages were cut here: more than 1 MB for this statement)"));
}

// Ctrl+Shift+O shows the window beside the main one and leaves the focus
// in the editor; pressed again, it hides the window.
void TestOutputWindow::showAndHide()
{
    RunWindow w(QStringLiteral("create table t (x);"));
    RunWindow::focusOn(w.get(), w->mmSQLText);
    const QString before = editorText(w->mmSQLText);
    QTest::keyClick(w->mmSQLText, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    OutputWindow *o = output(w);
    QVERIFY(o && o->isVisible());
    QCOMPARE(o->windowTitle(), QStringLiteral("Output"));
    QVERIFY(!o->isModal());
    QCOMPARE(QApplication::focusWidget(), w->mmSQLText);
    QVERIFY(o->frameGeometry().left() > w->frameGeometry().left());
    QTest::keyClick(w->mmSQLText, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!o->isVisible());
    // The editor got no "O" from either press.
    QCOMPARE(editorText(w->mmSQLText), before);
}

// A command of several lines shows its first line, marked; a double click
// there shows it whole.
void TestOutputWindow::wholeCommand()
{
    RunWindow w(QStringLiteral("create table t (x);"));
    ctrlEnter(w, QStringLiteral("select x\r\n  from t\r\n  where x > 0"));
    OutputWindow *o = output(w);
    o->toggle();
    QVERIFY(QTest::qWaitForWindowExposed(o));
    QVERIFY(viewLines(o)[0].endsWith(QLatin1String("select x  [...]")));
    const QRect first = o->view()->cursorRect(QTextCursor(o->view()->document()->firstBlock()));
    QTest::mouseDClick(o->view()->viewport(), Qt::LeftButton, {}, first.center());
    const QStringList lines = viewLines(o);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].endsWith(QLatin1String("  select x")));
    QVERIFY(lines[1].endsWith(QLatin1String("    from t")));
    QVERIFY(lines[2].endsWith(QLatin1String("    where x > 0")));
    QVERIFY(lines[3].startsWith(QLatin1String("    Command was carried out. RecordSet was returned.")));
}

void TestOutputWindow::scriptLines()
{
    RunWindow w(QStringLiteral("create table t (x);"));
    w->OutputScriptLine(ScriptLineOutcome::Prompt, QStringLiteral("Loading the data"));
    w->OutputScriptLine(ScriptLineOutcome::Done, QStringLiteral("DELIMITER $$"));
    w->OutputScriptLine(ScriptLineOutcome::Skipped, QStringLiteral("SET LINESIZE 80"));
    QStringList tails;
    for (const QString &line : viewLines(output(w)))
        tails << line.mid(14);
    QCOMPARE(tails, (QStringList{QStringLiteral("Loading the data"), QStringLiteral("DELIMITER $$  (done)"),
                                 QStringLiteral("SET LINESIZE 80  (skipped)")}));
}

void TestOutputWindow::entryLines_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("messages"); // "kind|code|text"
    QTest::addColumn<QStringList>("lines");    // after the first

    QTest::newRow("a driver's message of two lines")
        << QStringLiteral("ERROR: relation \"nosuch\" does not exist;\nError while executing the query")
        << QStringList()
        << QStringList{QStringLiteral("    ERROR: relation \"nosuch\" does not exist;"),
                       QStringLiteral("    Error while executing the query  |  7 ms")};
    QTest::newRow("messages with and without a code, one of two lines")
        << QStringLiteral("Command was carried out.")
        << QStringList{QStringLiteral("2|1365|Division by 0"), QStringLiteral("2||first\nsecond")}
        << QStringList{QStringLiteral("    Command was carried out.  |  7 ms"),
                       QStringLiteral("    output 1365: Division by 0"), QStringLiteral("    output: first"),
                       QStringLiteral("        second")};
}

// What an entry's lines say below its first, whatever the texts hold.
void TestOutputWindow::entryLines()
{
    QFETCH(QString, outcome);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, lines);
    OutputEntry e = numbered(1);
    e.outcome = outcome;
    e.milliseconds = 7;
    for (const QString &m : messages)
        e.notes.add(MessageKind(m.section(QLatin1Char('|'), 0, 0).toInt()), m.section(QLatin1Char('|'), 1, 1),
                    m.section(QLatin1Char('|'), 2));
    QCOMPARE(outputEntryLines(e, false).mid(1), lines);
}

QTEST_MAIN(TestOutputWindow)
#include "test_output_window.moc"
