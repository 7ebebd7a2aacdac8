// The main window as the user first meets it, the error display, the
// start-up click on Connect, clicks made in code, closing, and a window
// that fails to build.
#include "ui/ApplicationTitle.h"
#include "app/ClickRouter.h"
#include "ui/ExceptionDisplay.h"
#include "app/Startup.h"
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "dataaccess/DetachedWork.h"
#include "dataaccess/Errors.h"
#include "grid/DBGrid.h"
#include "grid/GridSetupDialog.h"
#include "grid/RecordSearchDialog.h"
#include "support/ModalWatcher.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <atomic>
#include <thread>

namespace {
// The timer is stopped before any event loop runs, so its timeout cannot be delivered first. Tests
// of the start-up click itself build TfrmMain directly instead.
std::unique_ptr<TfrmMain> quietWindow()
{
    auto w = std::make_unique<TfrmMain>();
    w->StartUpTimer->stop(); // no connection dialog unless a test wants one
    return w;
}
}

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// slot once per row. Nearly all of them build a window of their own, but the application title is
// shared by the process, so tests that depend on it set it first.
class AppWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initialLook_data();
    void initialLook();
    void initialComponents();
    void buttonPanelFonts_data();
    void buttonPanelFonts();
    void popupMenuItems();
    void splitterKeepsTwentyPixels();
    void statusFieldFollowsPanelAfterFirstPaint();
    void runHintShowsWhileDisabled();
    void exceptionText_data();
    void exceptionText();
    void guardShowsOurErrorsAndForeignOnesEmpty();
    void clickInCode();
    void startUpTimerClicksConnectOnce();
    void closeWhileConnectedClosesConnection();
    void constructionFailureShowsBoxAndEnds();
    void windowsCarryTheProgramIcon();
    void exitWaitsForDetachedWork();

private:
    // As a member it is set up with the test object, before the first slot runs, and its folder
    // lasts until the last slot has ended.
    TestDataHome dataHome;
};

// Each row names an object, one of its Qt properties and the value expected, which lets a single
// test body check captions, flags and intervals of unrelated classes.
void AppWindowTest::initialLook_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("caption") << "frmMain"
                             << "windowTitle" << QVariant("Oracle Zembrio 1.98 beta");
    QTest::newRow("connect caption") << "btConnect"
                                     << "text" << QVariant("Connect");
    QTest::newRow("connect enabled") << "btConnect"
                                     << "enabled" << QVariant(true);
    QTest::newRow("run caption") << "btRunSQL"
                                 << "text" << QVariant("Execute SQL");
    QTest::newRow("run disabled") << "btRunSQL"
                                  << "enabled" << QVariant(false);
    QTest::newRow("script caption") << "btnRunMultipleSQL"
                                    << "text" << QVariant("Execute Script");
    QTest::newRow("script disabled") << "btnRunMultipleSQL"
                                     << "enabled" << QVariant(false);
    QTest::newRow("auto-size caption") << "cbxAutoSize"
                                       << "text" << QVariant("Auto-size grid");
    QTest::newRow("auto-size unchecked") << "cbxAutoSize"
                                         << "checked" << QVariant(false);
    QTest::newRow("refresh caption") << "cbxShowRecordSet"
                                     << "text" << QVariant("Auto-refresh Grid");
    QTest::newRow("refresh checked") << "cbxShowRecordSet"
                                     << "checked" << QVariant(true);
    QTest::newRow("status text")
        << "StatusBar"
        << "text"
        << QVariant(
               "This is where all your status messages will be displayed. You may Highlight and Copy this text also. Enjoy");
    QTest::newRow("status read-only") << "StatusBar"
                                      << "readOnly" << QVariant(true);
    QTest::newRow("status no border") << "StatusBar"
                                      << "frame" << QVariant(false);
    QTest::newRow("last text") << "edtLast"
                               << "text" << QVariant("-- The Last Logged SQL Command is here --");
    QTest::newRow("last read-only") << "edtLast"
                                    << "readOnly" << QVariant(true);
    QTest::newRow("button panel hidden") << "ButtonPanel"
                                         << "visible" << QVariant(false);
    QTest::newRow("label empty") << "Label1"
                                 << "text" << QVariant("");
    QTest::newRow("find caption") << "btnSearchRecords"
                                  << "text" << QVariant("Find...");
    QTest::newRow("grid options caption") << "btnEditGrid"
                                          << "text" << QVariant("Grid Options");
    // Only the interval is checked here, because quietWindow() has already stopped this timer;
    // startUpTimerClicksConnectOnce() checks that it starts out active.
    QTest::newRow("start-up timer") << "StartUpTimer"
                                    << "interval" << QVariant(100);
    QTest::newRow("script timer") << "ScriptTimer"
                                  << "interval" << QVariant(250);
    QTest::newRow("script timer off") << "ScriptTimer"
                                      << "active" << QVariant(false);
    QTest::newRow("search dialog") << "SearchDlg"
                                   << "windowTitle" << QVariant("Record search");
    QTest::newRow("grid setup dialog") << "DBGridDlg"
                                       << "windowTitle" << QVariant("Grid setup");
    QTest::newRow("file dialog suffix") << "OpenDlg"
                                        << "defaultSuffix" << QVariant("sql");
    QTest::newRow("filter bar unchecked") << "ShowFilterBar1"
                                          << "checked" << QVariant(false);
    QTest::newRow("filter bar check item") << "ShowFilterBar1"
                                           << "checkable" << QVariant(true);
}

void AppWindowTest::initialLook()
{
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    auto w = quietWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The window is not its own child, and the three dialogs do not exist until get() builds them,
    // so findChild() would miss all four. The casts give the branches of the conditional one
    // common type.
    QObject *object = component == "frmMain"     ? w.get()
                      : component == "OpenDlg"   ? w->OpenDlg.get()
                      : component == "SearchDlg" ? static_cast<QObject *>(w->SearchDlg.get())
                      : component == "DBGridDlg" ? static_cast<QObject *>(w->DBGridDlg.get())
                                                 : w->findChild<QObject *>(component);
    // A component name that matches nothing fails with that name in the message, before the
    // pointer is used.
    QVERIFY2(object, qPrintable(component));
    // A property the object does not have gives an invalid QVariant, so a misspelt property fails
    // the comparison instead of passing unnoticed.
    QVariant actual = object->property(property.toLatin1());
    // The cast is unchecked, so a row that asks for "visible" has to name a widget. The answer
    // also depends on the parents being shown, hence the wait for exposure above.
    if (property == "visible")
        actual = static_cast<QWidget *>(object)->isVisible();
    QCOMPARE(actual, expected);
}

void AppWindowTest::buttonPanelFonts_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("weight");
    // Only the label takes the panel's heavy font; the others have their own.
    QTest::newRow("label") << "Label1"
                           << "Arial Black" << 10 << int(QFont::Black);
    QTest::newRow("last command") << "edtLast"
                                  << "Courier New" << 8 << int(QFont::Normal);
    QTest::newRow("find") << "btnSearchRecords"
                          << "MS Sans Serif" << 8 << int(QFont::Normal);
    QTest::newRow("grid options") << "btnEditGrid"
                                  << "MS Sans Serif" << 8 << int(QFont::Normal);
}

void AppWindowTest::buttonPanelFonts()
{
    QFETCH(QString, component);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(int, weight);
    auto w = quietWindow();
    // The panel starts hidden; showing it here spares the test a connection.
    w->ButtonPanel->show();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *widget = w->findChild<QWidget *>(component);
    QVERIFY2(widget, qPrintable(component));
    const QFont font = widget->font();
    // This is the family asked for, not the one the system found, so the test passes on machines
    // without these fonts. value(0) gives an empty string for an empty list, where indexing would
    // be out of range.
    QCOMPARE(font.families().value(0), family);
    QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(int(font.weight()), weight);
    // QFontInfo describes the font really matched, so this also catches a normal weight that ends
    // up drawn with a bold face.
    if (weight == int(QFont::Normal))
        QVERIFY(!QFontInfo(font).bold());
}

void AppWindowTest::initialComponents()
{
    auto w = quietWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    for (const char *name : {"Panel1",      "Panel2",           "Panel3",      "ButtonPanel",      "StatusBarPanel",
                             "Splitter1",   "Label1",           "edtLast",     "btnSearchRecords", "btnEditGrid",
                             "Grid",        "mmSQLText",        "btConnect",   "btRunSQL",         "btnRunMultipleSQL",
                             "cbxAutoSize", "cbxShowRecordSet", "StatusBar",   "ADOConnection1",   "ADOCommand1",
                             "ADODataSet1", "DataSource1",      "ScriptTimer", "StartUpTimer",     "PopupGrid"})
        QVERIFY2(w->findChild<QObject *>(name), name);

    // The grid fills the result area while the button panel is hidden, and
    // takes the first focus.
    QCOMPARE(w->Grid->geometry(), w->Panel1->rect());
    // Focus arrives only once the window system has activated the window, so this is retried. The
    // cast is there because QCOMPARE wants both sides to have the same type.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->Grid));
    QVERIFY(!w->ADOConnection1->connected());
    QCOMPARE(w->historyIndex(), -1);
    QCOMPARE(w->statusTag(), 0);
    QVERIFY(w->commandHistory().isEmpty());
    QVERIFY(w->recordsetCommands().isEmpty());
    // No slot declared before this one sets the title, so this is the title without any help from
    // a test.
    QCOMPARE(applicationTitle(), QStringLiteral("Zembrio"));

    // The welcome text, with the caret at its very start.
    int line = -1, index = -1;
    // Both variables start at -1, so a call that left them untouched could not pass for position
    // 0, 0.
    w->mmSQLText->getCursorPosition(&line, &index);
    QCOMPARE(line, 0);
    QCOMPARE(index, 0);
    QVERIFY(w->mmSQLText->text().startsWith("-- Welcome to Zembrio by Pendrel Software Design   --"));

    // Areas keep their heights as the window grows; edtLast stretches and the
    // grid buttons keep to the right edge.
    const int commandHeight = w->Panel2->height();
    const int statusHeight = w->StatusBarPanel->height();
    w->ButtonPanel->show();
    // Measured after the button panel is shown, since showing it is what gives the field its place
    // in the layout.
    const int lastWidth = w->edtLast->width();
    const int rightGap = w->ButtonPanel->width() - w->btnEditGrid->geometry().right();
    w->resize(w->width() + 100, w->height() + 50);
    // All 100 added pixels must go to edtLast; a width of 300, say, becomes 400. The resize is
    // laid out through events, so this line waits, and the checks after it can then compare at
    // once.
    QTRY_COMPARE(w->edtLast->width(), lastWidth + 100);
    QCOMPARE(w->ButtonPanel->width() - w->btnEditGrid->geometry().right(), rightGap);
    QCOMPARE(w->Panel2->height(), commandHeight);
    QCOMPARE(w->StatusBarPanel->height(), statusHeight);

    // The dialogs are built on first use, not while the window is put on the
    // screen, and then belong to the window under their names.
    QVERIFY(!w->SearchDlg.isBuilt());
    QVERIFY(!w->DBGridDlg.isBuilt());
    QVERIFY(!w->findChild<QDialog *>());
    // get() builds the dialog on its first call, so the checks that nothing is built yet have to
    // stand above this line.
    QDialog *search = w->SearchDlg.get();
    QDialog *gridSetup = w->DBGridDlg.get();
    QCOMPARE(w->findChild<QDialog *>(QStringLiteral("SearchDlg")), search);
    QCOMPARE(w->findChild<QDialog *>(QStringLiteral("DBGridDlg")), gridSetup);

    // The file dialog is Qt's own, for existing files, with both filters.
    QVERIFY(!w->OpenDlg.isBuilt());
    // The arrow operator below builds the file dialog as well, so its absence can only be checked
    // before that.
    QVERIFY(!w->findChild<QFileDialog *>());
    QVERIFY(w->OpenDlg->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(w->findChild<QFileDialog *>(QStringLiteral("OpenDlg")), w->OpenDlg.get());
    QCOMPARE(w->OpenDlg->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(w->OpenDlg->nameFilters(), QStringList({"SQL Files (*.sql)", "All Files (*.*)"}));
}

void AppWindowTest::popupMenuItems()
{
    auto w = quietWindow();
    struct Item {
        const char *name;
        QString caption;
        QKeySequence shortcut;
        bool separator;
    };
    // The order matters: entry i is compared with the menu's action i, separators included. A new
    // menu item needs its entry at the same position here.
    const QList<Item> expected = {
        {"Copy1", "Copy", QKeySequence("Ctrl+C"), false},
        {"N1", "", QKeySequence(), true},
        {"Find1", "Find...", QKeySequence("Ctrl+F"), false},
        {"DisplayOptions1", "Gird Options...", QKeySequence(), false},
        {"N2", "", QKeySequence(), true},
        {"ShowFilterBar1", "View Filter Bar", QKeySequence(), false},
        {"Refresh1", "Refresh", QKeySequence("F5"), false},
        // The whole result out of the grid, after the items above.
        {"N3", "", QKeySequence(), true},
        {"SaveResultAs1", "Save Result As...", QKeySequence("Ctrl+S"), false},
        {"CopyResult1", "Copy Result", QKeySequence("Ctrl+Shift+C"), false},
    };
    // Right-clicking the grid opens this menu.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->Grid->contextMenuPolicy(), Qt::CustomContextMenu);
    // Emitted by hand instead of simulating a right click. The policy checked above is what makes
    // Qt emit this signal for a real one, so the two lines together cover the path from mouse to
    // menu.
    emit w->Grid->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(w->PopupGrid->isVisible());
    // An open popup grabs mouse and keyboard, so it is closed before the test goes on; its actions
    // can be read while it is hidden.
    w->PopupGrid->hide();

    const QList<QAction *> actions = w->PopupGrid->actions();
    // Stops the test on a different count, so the loop cannot index past the end of the expected
    // list.
    QCOMPARE(actions.size(), expected.size());
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->objectName(), QString::fromLatin1(expected[i].name));
        QCOMPARE(actions[i]->isSeparator(), expected[i].separator);
        if (!expected[i].separator) {
            QCOMPARE(actions[i]->text(), expected[i].caption);
            QCOMPARE(actions[i]->shortcut(), expected[i].shortcut);
            // This context limits a shortcut to the widget that holds the action and its children.
            // A window-wide Ctrl+C or Ctrl+F would also act while the focus is elsewhere, for
            // instance in the editor.
            QCOMPARE(actions[i]->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        }
    }
}

void AppWindowTest::splitterKeepsTwentyPixels()
{
    auto w = quietWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const int total = w->Panel1->height() + w->Panel3->height();
    // Asks for one pane to vanish. With a total of 400, the request 0 and 400 must give Panel1 20;
    // a pane that may collapse would end at 0 instead. The second request repeats this for the
    // lower pane.
    w->Splitter1->setSizes({0, total});
    QCOMPARE(w->Panel1->height(), 20);
    w->Splitter1->setSizes({total, 0});
    QCOMPARE(w->Panel3->height(), 20);
}

void AppWindowTest::statusFieldFollowsPanelAfterFirstPaint()
{
    auto w = quietWindow();
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The field starts at x 4 and is 10 narrower than its panel, which leaves 6 on the right: a
    // panel 900 wide gives a field of 890. The width is retried because it is only settled once
    // events have been handled.
    QTRY_COMPARE(w->StatusBar->width(), w->StatusBarPanel->width() - 10);
    QCOMPARE(w->StatusBar->x(), 4);
    // The second size shows that the field keeps following the panel and was not merely fitted
    // once.
    w->resize(1000, 600);
    QTRY_COMPARE(w->StatusBar->width(), w->StatusBarPanel->width() - 10);
}

void AppWindowTest::runHintShowsWhileDisabled()
{
    auto w = quietWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(!w->btRunSQL->isEnabled());
    // Sent straight to the button, so the test does not depend on where the mouse pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w->btRunSQL, &enter);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Execute SQL Command      Shortcut: Ctrl+Return"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->btRunSQL, &leave);
    // Qt takes a tool tip down after a short delay, so its disappearance has to be waited for.
    QTRY_VERIFY(!QToolTip::isVisible());

    // No other control of the window carries a tool tip of its own.
    for (QWidget *child : w->findChildren<QWidget *>()) {
        // The run button is among these children, so its hint has to come from handling the enter
        // event and not from the toolTip property. Children that belong to another window, such as
        // a popup, are skipped.
        if (child->window() == w.get())
            QVERIFY2(child->toolTip().isEmpty(), qPrintable(child->objectName()));
    }
}

// The rows fit one rule: a full stop is added when the last character sorts after '.', which is
// 0x2E. A slash (0x2F), digits and letters get one; a comma (0x2C), a closing parenthesis (0x29)
// and a blank (0x20) do not, and an empty message stays empty.
void AppWindowTest::exceptionText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Table not found"
                            << "Table not found.";
    QTest::newRow("digit") << "ORA-00942"
                           << "ORA-00942.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("parenthesis") << "failed (x)"
                                 << "failed (x)";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "a "
                           << "a ";
    // The last character is a plain letter, so this row checks that the characters before it come
    // through unchanged.
    QTest::newRow("non-ASCII") << "Größe"
                               << "Größe.";
}

void AppWindowTest::exceptionText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(exceptionDisplayText(message), shown);
}

void AppWindowTest::guardShowsOurErrorsAndForeignOnesEmpty()
{
    // The box takes its caption from the application title, so the title is set here and does not
    // depend on which tests ran before.
    setApplicationTitle("Zembrio");
    // The watcher must exist before the guarded call, because the error box is modal and the call
    // returns only once the box has been answered.
    ModalWatcher ours(acceptBox);
    bool after = false;
    guarded([&] {
        throw EDatabaseError("ADOCommand1", "Missing CommandText property");
        after = true;
    });
    // The exception left the callable at the throw: the guard swallows the error but does not
    // resume the work.
    QVERIFY(!after);
    QCOMPARE(ours.answered(), 1);
    QCOMPARE(ours.boxTitle, QStringLiteral("Zembrio"));
    // The text is the component's name, a colon and the message, with the full stop added because
    // the message ends in a letter.
    QCOMPARE(ours.boxText, QStringLiteral("ADOCommand1: Missing CommandText property."));

    ModalWatcher foreign(acceptBox);
    // An exception from outside the program's own classes still brings up a box, but its what()
    // text is withheld. The text is wholly empty, without a lone full stop.
    guarded([] { throw std::runtime_error("not for the user"); });
    QCOMPARE(foreign.answered(), 1);
    QCOMPARE(foreign.boxText, QString());
}

void AppWindowTest::clickInCode()
{
    QPushButton button;
    QAction item(nullptr);
    QAction check(nullptr);
    check.setCheckable(true);
    int buttonRuns = 0, itemRuns = 0;
    // Starts false, as does the item's mark, so it can only become true if the handler finds the
    // item already checked.
    bool checkedWhenRun = false;
    // Declared after the button and the actions, so it is destroyed before them and its handlers
    // never outlive the counters they refer to.
    ClickRouter router;
    router.onClick(&button, [&] { ++buttonRuns; });
    router.onClick(&item, [&] { ++itemRuns; });
    router.onClick(&check, [&] { checkedWhenRun = check.isChecked(); });

    // A button runs whether or not it is enabled; a menu item only while enabled.
    button.setEnabled(false);
    // QPushButton::click() would do nothing on a disabled button; the router calls the handler
    // regardless, so code that clicks this way cannot rely on the disabled state to hold it back.
    router.click(&button);
    QCOMPARE(buttonRuns, 1);
    item.setEnabled(false);
    router.click(&item);
    QCOMPARE(itemRuns, 0);
    item.setEnabled(true);
    router.click(&item);
    QCOMPARE(itemRuns, 1);
    // A check item's mark toggles before its handler runs.
    router.click(&check);
    QVERIFY(checkedWhenRun);

    // Errors of a click made in code reach the caller, not the error box.
    router.onClick(&button, [] { throw Exception("boom"); });
    QVERIFY_THROWS_EXCEPTION(Exception, router.click(&button));
    // The same click from the event loop is shown and goes no further.
    button.setEnabled(true);
    ModalWatcher box(acceptBox);
    // Qt's own click() is ignored while a button is disabled, hence the enabling above. It emits
    // the signal a mouse click would, and an exception must not escape through Qt's signal
    // delivery, so it has to end in the box.
    button.click();
    QCOMPARE(box.answered(), 1);
    QCOMPARE(box.boxText, QStringLiteral("boom."));
}

void AppWindowTest::startUpTimerClicksConnectOnce()
{
    // Built without quietWindow(), because the running timer is what this test is about.
    auto w = std::make_unique<TfrmMain>();
    QVERIFY(w->StartUpTimer->isActive());
    int dialogs = 0;
    QString caption;
    // In place before the window is shown, since the timer can fire as soon as events are handled
    // and its dialog then waits for an answer.
    ModalWatcher cancel(
        [&](QWidget *modal) {
            ++dialogs;
            caption = modal->windowTitle();
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
        },
        true);
    int fired = 0;
    // Slots run in the order they were connected, so this one counts after the window's own
    // handler. That is why the dialog is waited for first and the count afterwards.
    QObject::connect(w->StartUpTimer, &QTimer::timeout, [&fired] { ++fired; });
    w->show();
    QTRY_COMPARE(dialogs, 1);
    QCOMPARE(caption, QStringLiteral("Connect to Oracle"));
    // Fired once and cannot fire again: its handler has stopped it.
    QTRY_COMPARE(fired, 1);
    QVERIFY(!w->StartUpTimer->isActive());
    QCOMPARE(dialogs, 1);
    // Cancelled: still disconnected.
    QVERIFY(!w->btRunSQL->isEnabled());
    QVERIFY(!w->ButtonPanel->isVisible());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
}

void AppWindowTest::closeWhileConnectedClosesConnection()
{
    // Declared before the window, so the folder is removed only after the window, and with it the
    // open database, has gone.
    QTemporaryDir dir;
    auto w = quietWindow();
    w->show();
    w->ADOConnection1->setConnectionString(
        "Provider=MSDAORA.1;Persist Security Info=False;User ID=u;Password=p;Data Source=sqlite:"
        + dir.filePath("close.db"));
    // Connects through the component, with neither dialog nor button click. The caption and the
    // panel must therefore follow the connection's own state.
    w->ADOConnection1->setConnected(true);
    QCOMPARE(w->btConnect->text(), QStringLiteral("Disconnect"));
    QVERIFY(w->ButtonPanel->isVisible());

    // close() returns true only if the window accepted it. The object itself lives on in the
    // unique_ptr, which is why its state can still be read below.
    QVERIFY(w->close());
    QVERIFY(!w->ADOConnection1->connected());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w->btRunSQL->isEnabled());
    // Once the window is closed, isVisible() is false for every child. isVisibleTo() asks whether
    // the panel would show if the window did, so it tells whether the panel itself was hidden.
    QVERIFY(!w->ButtonPanel->isVisibleTo(w.get()));
    QVERIFY(w->closing());
}

void AppWindowTest::constructionFailureShowsBoxAndEnds()
{
    // A title that differs from the expected one, so the caption checked below proves that
    // runProgram() sets the title itself before it builds the window.
    setApplicationTitle("somewhere else");
    ModalWatcher box(acceptBox);
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void. The factory fails before any window exists, yet the exit code is still 0.
    const int code = runProgram([]() -> std::unique_ptr<TfrmMain> { throw Exception("Layout broken"); });
    QCOMPARE(code, 0);
    QCOMPARE(box.answered(), 1);
    QCOMPARE(box.boxTitle, QStringLiteral("Zembrio"));
    QCOMPARE(box.boxText, QStringLiteral("Layout broken."));
    // No main window may be left among the top-level widgets after the failed start.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmMain *>(top));
}

void AppWindowTest::windowsCarryTheProgramIcon()
{
    // One size and one pixel format for every icon, so that images from different sources can be
    // compared pixel by pixel.
    auto picture
        = [](const QIcon &icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); };
    auto iconOf = [&picture](QWidget *window) { return picture(window->windowIcon()); };
    const QImage expected = picture(QIcon(QStringLiteral(":/icons/32x32/zembrio.png")));
    // Without this check a missing resource would go unnoticed: null images compare equal, so
    // windows without an icon would match.
    QVERIFY(!expected.isNull());

    // The program as main() starts it: the start-up click opens the
    // connection dialog; cancel it, note the main window and its file
    // dialog, and close.
    QMap<QString, QImage> seen;
    // Null until the factory below fills it in; the watcher reads it only when a modal dialog
    // appears, and by then the window exists.
    TfrmMain *main = nullptr;
    ModalWatcher dialogs([&](QWidget *modal) {
        // Keyed by class name, so an unexpected kind of dialog would add a key and fail the
        // comparison of keys at the end.
        seen.insert(QString::fromLatin1(modal->metaObject()->className()), iconOf(modal));
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
        // Runs from the event loop after this callback has returned, so the window is not closed
        // from within the handling of its own dialog. With main as the context, the call is
        // dropped if the window is destroyed first.
        QTimer::singleShot(0, main, [&] {
            seen.insert(QStringLiteral("TfrmMain"), iconOf(main));
            seen.insert(QStringLiteral("QFileDialog"), iconOf(main->OpenDlg.get()));
            // Never shown: without a parent or an icon of its own, windowIcon() falls back to the
            // application's icon, which is what gets checked.
            QMessageBox box; // as the error display makes it: no parent
            seen.insert(QStringLiteral("QMessageBox"), iconOf(&box));
            main->close();
        });
    });
    const int code = runProgram([&] {
        auto w = std::make_unique<TfrmMain>();
        main = w.get();
        return w;
    });
    QCOMPARE(code, 0);
    // QMap returns its keys sorted, so the expected names stand in alphabetical order and not in
    // the order the windows were seen.
    QCOMPARE(seen.keys(), QStringList({"QFileDialog", "QMessageBox", "TfrmMain", "TfrmParametrs"}));
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        QVERIFY2(it.value() == expected, qPrintable(it.key()));
    // Linux desktops use this name to match a window to its desktop entry, and take the icon from
    // there.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("zembrio"));
    // Every rendered size is there, so no size is scaled from another.
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

// Work left to end on its own (an abandoned run, a cancel) gets a moment
// once the window has gone, before the program ends under it.
void AppWindowTest::exitWaitsForDetachedWork()
{
    struct State {
        std::atomic<bool> windowGone{false}, ended{false};
    };
    // Shared by the test, the window's signal and the detached work, so the flags stay valid even
    // if that work outlives this function.
    auto state = std::make_shared<State>();
    const int code = runProgram([&] {
        auto w = quietWindow();
        // destroyed is emitted from the QObject destructor, so the flag means that the window is
        // really gone and not merely closed.
        connect(w.get(), &QObject::destroyed, [state] { state->windowGone = true; });
        // The call waits for the event loop to start. It captures the raw pointer because the
        // unique_ptr itself is handed back to runProgram().
        QTimer::singleShot(0, w.get(), [w = w.get()] { w->close(); });
        // Cannot finish while the window exists, and needs another 50 ms after that. A program
        // that returned as soon as its window was destroyed would leave ended false.
        startDetached([state] {
            while (!state->windowGone)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            state->ended = true;
        });
        return w;
    });
    QCOMPARE(code, 0);
    QVERIFY(state->windowGone);
    QVERIFY(state->ended);
}

// Creates the QApplication first and the test object after it. The moc include is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(AppWindowTest)
#include "test_app_window.moc"
