// The result grid's commands through the real window: the popup menu's
// enabled states, copy and the shortcuts' reach, refresh, the filter bar,
// record search and grid setup.
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"
#include "grid/DBGrid.h"
#include "grid/GridSetupDialog.h"
#include "grid/RecordSearchDialog.h"
#include "grid/ResultModel.h"
#include "support/ModalWatcher.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {
const char *const kFixture = R"SQL(
CREATE TABLE emp (empno INTEGER PRIMARY KEY, ename VARCHAR(10), sal NUMBER(7,2), city TEXT);
INSERT INTO emp VALUES (1, 'KING', 5000, 'Málaga'), (2, 'SCOTT', 3000.5, NULL), (3, 'ADAMS', 1100, 'León'),
                       (12, 'MILLER', 1300, 'Malaga'), (112, 'JONES', 2975, 'Bilbao');
)SQL";
const QString kAll = QStringLiteral("select * from emp");

// Opens the grid's popup menu the way a right click does, notes which
// items were enabled, and closes it again.
QMap<QString, bool> popupStates(TfrmMain *w)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->Grid->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w->Grid->viewport(), &event);
    QMap<QString, bool> states;
    if (!QTest::qWaitFor([w] { return w->PopupGrid->isVisible(); }))
        return states;
    for (QAction *a : w->PopupGrid->actions())
        if (!a->isSeparator())
            states[a->objectName()] = a->isEnabled();
    w->PopupGrid->hide();
    return states;
}

void focusAndActivate(TfrmMain *w, QWidget *target)
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
}

// Puts the grid's current cell on a record and field.
void selectCell(TfrmMain *w, int row, int column)
{
    w->Grid->setCurrentIndex(w->Grid->resultModel()->index(row, column));
}

// The point in the title row's viewport inside a column's filter cell.
QPoint filterCellPoint(DBGrid *grid, int field)
{
    QHeaderView *titles = grid->horizontalHeader();
    return QPoint(titles->sectionViewportPosition(field) + 5, titles->height() - DBGrid::kFilterBarHeight / 2);
}

void typeInto(QWidget *w, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}
} // namespace

class GridCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void popupEnabledStates();
    void copyByShortcut_data();
    void copyByShortcut();
    void shortcutsStayInTheGrid();
    void disabledShortcutIsSwallowed();
    void refresh_data();
    void refresh();
    void refreshAfterDisconnect();
    void titleClickAndDrag();
    void filterBar_data();
    void filterBar();
    void filterEditBox();
    void filterKeepsLeftmostColumn();
    void filterBoxFollowsItsColumn_data();
    void filterBoxFollowsItsColumn();
    void recordSearch();
    void recordSearchOnWindowedResult_data();
    void recordSearchOnWindowedResult();
    void recordSearchInChosenOfSameNamedFields();
    void dialogsDropAReplacedResult();
    void searchBeforeAnyResult();
    void gridSetup_data();
    void gridSetup();
    void dialogsWithoutResult();

private:
    TestDataHome dataHome;
};

void GridCommandsTest::popupEnabledStates()
{
    RunWindow w(kFixture);
    const QMap<QString, bool> none
        = {{"Copy1", false},   {"Find1", false},         {"DisplayOptions1", false}, {"ShowFilterBar1", true},
           {"Refresh1", true}, {"SaveResultAs1", false}, {"CopyResult1", false}};
    QCOMPARE(popupStates(w.get()), none);

    w.run(kAll);
    const QMap<QString, bool> all
        = {{"Copy1", true},    {"Find1", true},         {"DisplayOptions1", true}, {"ShowFilterBar1", true},
           {"Refresh1", true}, {"SaveResultAs1", true}, {"CopyResult1", true}};
    QCOMPARE(popupStates(w.get()), all);

    // An empty result still has fields; a statement without rows has none.
    w.run(QStringLiteral("select * from emp where 0"));
    QCOMPARE(popupStates(w.get()), all);
    w->cbxShowRecordSet->setChecked(false);
    w.run(QStringLiteral("update emp set sal = sal"));
    QCOMPARE(popupStates(w.get()), none);
}

void GridCommandsTest::copyByShortcut_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("copied");
    QTest::newRow("text") << kAll << 1 << 1 << "SCOTT";
    QTest::newRow("number, as stored") << kAll << 1 << 2 << "3000.5";
    QTest::newRow("integer") << kAll << 4 << 0 << "112";
    QTest::newRow("null") << kAll << 1 << 3 << "";
    QTest::newRow("accented") << kAll << 0 << 3 << "Málaga";
    QTest::newRow("no record") << "select * from emp where 0" << -1 << 1 << "";
    // Each value by its own sort, as the embedded database types it.
    const QString mixed = QStringLiteral("select v, w from (select 1 k, 'a' v, x'ff' w union all select 2, x'4142', 42 "
                                         "union all select 3, char(65279) || 'x', 'Ωx') order by k");
    QTest::newRow("blob in a text column, as hex") << mixed << 1 << 0 << "4142";
    QTest::newRow("number in a blob column") << mixed << 1 << 1 << "42";
    QTest::newRow("text in a blob column") << mixed << 2 << 1 << "Ωx";
    QTest::newRow("leading U+FEFF kept") << mixed << 2 << 0 << QString(QChar(0xFEFF)) + "x";
}

void GridCommandsTest::copyByShortcut()
{
    QFETCH(QString, query);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, copied);
    RunWindow w(kFixture);
    w.run(query);
    focusAndActivate(w.get(), w->Grid);
    if (row >= 0)
        selectCell(w.get(), row, column);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(w->Grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    // The menu item copies the same.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    w->PopupGridPopup();
    w->Copy1->trigger();
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void GridCommandsTest::shortcutsStayInTheGrid()
{
    RunWindow w(kFixture);
    w.run(kAll);
    const int runs = w->recordsetCommands().size();

    // In the editor Ctrl+C copies its selection and F5 does nothing.
    focusAndActivate(w.get(), w->mmSQLText);
    setEditorText(w->mmSQLText, QStringLiteral("select 1"));
    w->mmSQLText->selectAll();
    QTest::keyClick(w->mmSQLText, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("select 1"));
    QTest::keyClick(w->mmSQLText, Qt::Key_F5);
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select 1"));
    QCOMPARE(w->recordsetCommands().size(), runs);

    // In the filter box Ctrl+C copies the grid's current cell, not the box's text.
    w->cbxShowRecordSet->setChecked(false);
    w->click(w->ShowFilterBar1);
    focusAndActivate(w.get(), w->Grid);
    selectCell(w.get(), 2, 1);
    QTest::mouseClick(w->Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, filterCellPoint(w->Grid, 3));
    QLineEdit *box = w->Grid->filterEdit();
    QTRY_VERIFY(box->hasFocus());
    typeInto(box, QStringLiteral("zz"));
    box->selectAll();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString()); // no record passes "zz": empty cell
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(w->Grid->filterValue(3), QString());
    selectCell(w.get(), 2, 1);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ADAMS"));

    // F5 in the grid refreshes.
    focusAndActivate(w.get(), w->Grid);
    QTest::keyClick(w->Grid, Qt::Key_F5);
    QCOMPARE(w->recordsetCommands().size(), runs + 1);
}

void GridCommandsTest::disabledShortcutIsSwallowed()
{
    RunWindow w(kFixture);
    focusAndActivate(w.get(), w->Grid);
    ModalWatcher watcher([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    // No result: Find is disabled, so Ctrl+F opens nothing.
    QTest::keyClick(w->Grid, Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(50);
    QCOMPARE(watcher.answered(), 0);
    QVERIFY(!w->Find1->isEnabled());

    // With a result the same key opens the search.
    w.run(kAll);
    focusAndActivate(w.get(), w->Grid);
    QTest::keyClick(w->Grid, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(watcher.answered(), 1);
}

void GridCommandsTest::refresh_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("editorAfter");
    const QString select = QStringLiteral("  SELECT ename FROM emp WHERE empno = 3");
    QTest::newRow("nothing run yet") << QStringList() << "typed" << false << "typed";
    QTest::newRow("after a select") << QStringList{select} << "" << true << "";
    QTest::newRow("after new typing") << QStringList{select} << "select 42" << true << "";
    QTest::newRow("after a describe") << QStringList{select, "desc emp"} << "x" << false << "desc emp";
}

void GridCommandsTest::refresh()
{
    QFETCH(QStringList, before);
    QFETCH(QString, typed);
    QFETCH(bool, runs);
    QFETCH(QString, editorAfter);
    RunWindow w(kFixture);
    for (const QString &text : before)
        w.run(text);
    setEditorText(w->mmSQLText, typed);
    const qsizetype commands = w->recordsetCommands().size();
    w->click(w->Refresh1);
    QCOMPARE(editorText(w->mmSQLText), editorAfter);
    QCOMPARE(w->recordsetCommands().size(), commands + (runs ? 1 : 0));
    if (runs)
        QCOMPARE(w.gridColumn(0), QStringList{"ADAMS"});
}

void GridCommandsTest::refreshAfterDisconnect()
{
    RunWindow w(kFixture);
    w.run(QStringLiteral("select ename from emp where empno = 2"));
    w->click(w->btConnect); // disconnects
    QVERIFY(!w->ADOConnection1->connected());
    focusAndActivate(w.get(), w->Grid);
    QTest::keyClick(w->Grid, Qt::Key_F5);
    QVERIFY(w->ADOConnection1->connected());
    QCOMPARE(w.gridColumn(0), QStringList{"SCOTT"});
    QCOMPARE(editorText(w->mmSQLText), QString());
}

void GridCommandsTest::titleClickAndDrag()
{
    RunWindow w(kFixture);
    w.run(kAll);
    selectCell(w.get(), 2, 1);
    QHeaderView *titles = w->Grid->horizontalHeader();
    QWidget *area = titles->viewport();
    const QPoint onName(titles->sectionViewportPosition(1) + 10, 5);

    // A click neither sorts nor moves the current cell.
    QTest::mouseClick(area, Qt::LeftButton, {}, onName);
    QCOMPARE(w.gridColumn(1), (QStringList{"KING", "SCOTT", "ADAMS", "MILLER", "JONES"}));
    QCOMPARE(w->Grid->currentIndex(), w->Grid->resultModel()->index(2, 1));

    // A drag moves the column.
    const QPoint onCity(titles->sectionViewportPosition(3) + titles->sectionSize(3) - 3, 5);
    QTest::mousePress(area, Qt::LeftButton, {}, onName);
    QTest::mouseMove(area, onName + QPoint(20, 0));
    QTest::mouseMove(area, onCity);
    QTest::mouseRelease(area, Qt::LeftButton, {}, onCity);
    QCOMPARE(titles->visualIndex(1), 3);
}

void GridCommandsTest::filterBar_data()
{
    QTest::addColumn<bool>("autoRefresh");
    QTest::newRow("auto-refresh checked") << true;
    QTest::newRow("auto-refresh unchecked") << false;
}

void GridCommandsTest::filterBar()
{
    QFETCH(bool, autoRefresh);
    RunWindow w(kFixture);
    w->cbxShowRecordSet->setChecked(autoRefresh);
    w.run(kAll);
    const int plainHeight = w->Grid->titleRowHeight();
    const qsizetype commands = w->recordsetCommands().size();

    w->click(w->ShowFilterBar1);
    QVERIFY(w->Grid->exOptions().testFlag(eoShowFilterBar));
    // Checked: the query runs again and the row grows at once; unchecked:
    // the cells sit inside the old row until the next command.
    QCOMPARE(w->recordsetCommands().size(), commands + (autoRefresh ? 1 : 0));
    QCOMPARE(w->Grid->titleRowHeight(), plainHeight + (autoRefresh ? DBGrid::kFilterBarHeight : 0));

    // A filter cell takes a click; every change filters at once.
    focusAndActivate(w.get(), w->Grid);
    QTest::mouseClick(w->Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, filterCellPoint(w->Grid, 0));
    QLineEdit *box = w->Grid->filterEdit();
    QTRY_VERIFY(box->isVisible() && box->hasFocus());
    QCOMPARE(box->height(), DBGrid::kFilterBarHeight);
    QCOMPARE(box->width(), w->Grid->cellWidth(0));
    typeInto(box, QStringLiteral("12"));
    QCOMPARE(w.gridColumn(1), QStringList{"MILLER"}); // numeric: exactly 12
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Asterisk);
    QCOMPARE(w.gridColumn(1), (QStringList{"MILLER", "JONES"})); // *12: contains 12
    QCOMPARE(w->Grid->currentRecord(), 3);                       // the first record shown is current

    // Leaving the box hides and empties it; the filter stays.
    w->mmSQLText->setFocus();
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(box->text(), QString());
    QCOMPARE(w->Grid->filterValue(0), QStringLiteral("*12"));

    // Hiding the bar keeps the records filtered until the next command.
    w->click(w->ShowFilterBar1);
    QVERIFY(!w->Grid->exOptions().testFlag(eoShowFilterBar));
    if (autoRefresh) {
        QCOMPARE(w.gridRows(), 5);
        QCOMPARE(w->Grid->titleRowHeight(), plainHeight);
    } else {
        QCOMPARE(w.gridRows(), 2);
        QCOMPARE(w->Grid->titleRowHeight(), plainHeight);
        w.run(kAll);
        QCOMPARE(w.gridRows(), 5);
        QCOMPARE(w->Grid->filterValue(0), QString());
    }
}

void GridCommandsTest::filterEditBox()
{
    RunWindow w(kFixture);
    w->cbxShowRecordSet->setChecked(false);
    w.run(kAll);
    w->click(w->ShowFilterBar1);
    w.run(kAll); // the row grows at this rebuild
    focusAndActivate(w.get(), w->Grid);

    // Text columns: contains, in any case, accents folded, several columns at once.
    QTest::mouseClick(w->Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, filterCellPoint(w->Grid, 3));
    QLineEdit *box = w->Grid->filterEdit();
    QTRY_VERIFY(box->hasFocus());
    typeInto(box, QStringLiteral("mal"));
    QCOMPARE(w.gridColumn(1), (QStringList{"KING", "MILLER"}));
    w->Grid->setFocus();
    QTest::mouseClick(w->Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, filterCellPoint(w->Grid, 1));
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->text(), QString());
    typeInto(box, QStringLiteral("i"));
    QCOMPARE(w.gridColumn(1), (QStringList{"KING", "MILLER"}));
    typeInto(box, QStringLiteral("l"));
    QCOMPARE(w.gridColumn(1), QStringList{"MILLER"});

    // Emptying both values shows every record again; the stored result is untouched.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_Return);
    w->Grid->setFilterValue(3, QString());
    w->Grid->applyFilter();
    QCOMPARE(w.gridRows(), 5);
    QCOMPARE(w->Grid->resultModel()->result()->recordCount(), 5);

    // Without "any key" filtering only Enter applies.
    w->Grid->setExOptionsDirect(w->Grid->exOptions() & ~GridExOptions(eoAnyKeyFilter));
    QTest::mouseClick(w->Grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, filterCellPoint(w->Grid, 1));
    QTRY_VERIFY(box->hasFocus());
    typeInto(box, QStringLiteral("sc"));
    QCOMPARE(w.gridRows(), 5);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w.gridColumn(1), QStringList{"SCOTT"});
}

void GridCommandsTest::filterKeepsLeftmostColumn()
{
    RunWindow w(kFixture);
    w->cbxShowRecordSet->setChecked(false);
    w.run(QStringLiteral("select ename, ename as a, ename as b, ename as c, ename as d, ename as e, ename as f, "
                         "ename as g, ename as h, ename as i, ename as j, ename as k from emp"));
    w->click(w->ShowFilterBar1);
    QScrollBar *bar = w->Grid->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QHeaderView *titles = w->Grid->horizontalHeader();
    bar->setValue(bar->maximum());
    const int left = titles->logicalIndexAt(0);
    QVERIFY(left > 0);
    selectCell(w.get(), 4, left);
    w->Grid->setFilterValue(left, QStringLiteral("o"));
    w->Grid->applyFilter();
    QCOMPARE(w.gridRows(), 2);
    QCOMPARE(titles->logicalIndexAt(0), left);
    QCOMPARE(w->Grid->currentField(), left);
    QCOMPARE(w->Grid->currentRecord(), 1); // SCOTT, the first record shown
}

void GridCommandsTest::filterBoxFollowsItsColumn_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("typing snaps the view to the leftmost column") << "snap";
    QTest::newRow("the wheel scrolls to the current column") << "wheel";
    QTest::newRow("typing refits the columns (auto-size)") << "refit";
    QTest::newRow("the window is resized (auto-size)") << "resize";
    QTest::newRow("its column is moved") << "move";
    QTest::newRow("a click on the scroll bar leaves the box") << "click";
}

// While the box is open, the grid scrolls sideways or its columns change
// under it: the box stays over its own column's filter cell and keeps the
// focus, and typing goes on filtering that column. A click elsewhere in the
// grid, its scroll bar included, leaves the box as any leaving does.
void GridCommandsTest::filterBoxFollowsItsColumn()
{
    QFETCH(QString, change);
    RunWindow w(kFixture);
    w->cbxShowRecordSet->setChecked(false);
    const bool autoSize = change == "refit" || change == "resize";
    if (autoSize)
        w->cbxAutoSize->click();
    QString wide = QStringLiteral("select ename");
    for (int c = 1; c < 25; ++c)
        wide += QStringLiteral(", ename as c%1").arg(c);
    wide += QStringLiteral(" from emp");
    const QString query = change == "refit" ? kAll : wide;
    w.run(query);
    w->click(w->ShowFilterBar1);
    w.run(query);
    focusAndActivate(w.get(), w->Grid);
    QHeaderView *titles = w->Grid->horizontalHeader();
    QScrollBar *bar = w->Grid->horizontalScrollBar();
    QVERIFY(autoSize || bar->maximum() > 0);
    if (change == "snap" || change == "wheel") {
        // Scrolled to the middle of a column; the current cell out of sight.
        const int third = titles->logicalIndexAt(0) + 3;
        bar->setValue(titles->sectionPosition(third) + titles->sectionSize(third) / 2);
        QVERIFY(titles->sectionViewportPosition(0) + titles->sectionSize(0) < 0);
    }
    const int field = change == "refit" ? 1 : titles->logicalIndexAt(200);
    QLineEdit *box = w->Grid->filterEdit();
    auto cell = [&] {
        return QRect(titles->sectionViewportPosition(field), titles->height() - DBGrid::kFilterBarHeight,
                     w->Grid->cellWidth(field), DBGrid::kFilterBarHeight);
    };
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, filterCellPoint(w->Grid, field));
    QTRY_VERIFY(box->hasFocus());
    const QRect before = cell();
    QCOMPARE(box->geometry(), before);
    typeInto(box, QStringLiteral("o"));
    QCOMPARE(w.gridRows(), 2); // SCOTT, JONES

    if (change == "wheel") {
        const QPoint at(20, 20);
        QWheelEvent wheel(at, w->Grid->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->Grid->viewport(), &wheel);
        QCOMPARE(w->Grid->currentIndex().column(), 0);
    } else if (change == "resize") {
        w->resize(w->width() + 200, w->height());
    } else if (change == "move") {
        titles->moveSection(titles->visualIndex(field), 0);
    } else if (change == "click") {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        QTRY_VERIFY(!box->isVisible());
        QVERIFY(w->Grid->hasFocus());
        QCOMPARE(box->text(), QString());
        QCOMPARE(w->Grid->filterValue(field), QStringLiteral("o"));
        QCOMPARE(w.gridRows(), 2);
        return;
    }
    QTRY_VERIFY2(cell() != before, "the change moved nothing");
    QCOMPARE(box->geometry(), cell());
    QVERIFY(box->isVisible());
    QVERIFY(box->hasFocus());
    typeInto(box, QStringLiteral("n"));
    QCOMPARE(w->Grid->filterValue(field), QStringLiteral("on"));
    QCOMPARE(w.gridColumn(field), QStringList{"JONES"});
    QTRY_COMPARE(box->geometry(), cell());
}

void GridCommandsTest::recordSearch()
{
    RunWindow w(kFixture);
    w.run(kAll);
    selectCell(w.get(), 1, 1);
    struct Step {
        QString value;
        QString field; // empty: all fields
        bool fromCurrent;
        int mode;
        bool ok;
        int current; // record after the search
    };
    const QList<Step> steps = {
        {"mil", "ename", false, 0, true, 3}, // locate, beginning, case ignored
        {"zz", "ename", false, 0, true, 3},  // locate without a match: stays
        {"leon", "", false, 2, true, 4},     // scan without a match: the last record
        {"king", "", false, 1, false, 4},    // Cancel: nothing moves
        {"león", "", false, 1, true, 2},     // scan all fields, exact
        {"a", "city", true, 2, true, 3},     // scan from the current record
    };
    for (const Step &s : steps) {
        ModalWatcher watcher([&](QWidget *modal) {
            auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
            QVERIFY(dlg);
            dlg->edtValue->setText(s.value);
            if (s.field.isEmpty()) {
                dlg->rbAllFields->setChecked(true);
            } else {
                dlg->cbxField->setCurrentText(s.field);
                dlg->rbInField->setChecked(true);
            }
            dlg->cbxMode->setCurrentIndex(s.mode);
            (s.fromCurrent ? dlg->rbFromCurrent : dlg->rbFromFirst)->setChecked(true);
            (s.ok ? dlg->btnOK : dlg->btnCancel)->click();
        });
        w->click(w->btnSearchRecords);
        QCOMPARE(watcher.answered(), 1);
        QCOMPARE(w->Grid->currentRecord(), s.current);
        QVERIFY(w->Grid->updatesEnabled());
    }

    // The dialog starts with the choices confirmed last; the list has the
    // fields in alphabetical order.
    ModalWatcher check([](QWidget *modal) {
        auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Record search"));
        QCOMPARE(dlg->edtValue->text(), QStringLiteral("a"));
        QVERIFY(dlg->rbInField->isChecked());
        QCOMPARE(dlg->cbxField->currentText(), QStringLiteral("city"));
        QStringList names;
        for (int i = 0; i < dlg->cbxField->count(); ++i)
            names << dlg->cbxField->itemText(i);
        QCOMPARE(names, (QStringList{"city", "empno", "ename", "sal"}));
        QCOMPARE(dlg->cbxMode->currentIndex(), 2);
        QVERIFY(dlg->rbFromCurrent->isChecked());
        dlg->btnCancel->click();
    });
    w->click(w->btnSearchRecords);
    QCOMPARE(check.answered(), 1);
}

void GridCommandsTest::recordSearchOnWindowedResult_data()
{
    QTest::addColumn<QString>("filter"); // LABEL's filter value
    QTest::addColumn<int>("start");      // the record made current first; -1: Ctrl+End
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("inLabel"); // else in all fields
    QTest::addColumn<bool>("fromCurrent");
    QTest::addColumn<QString>("found"); // LABEL of the record current after the search
    QTest::newRow("locate beyond the window") << "" << 0 << "row 500" << true << false << "row 500";
    QTest::newRow("locate back from the last record") << "" << -1 << "row 10" << true << false << "row 10";
    QTest::newRow("scan from a record mid-result") << "" << 700 << "row 8" << false << true << "row 800";
    // "5" keeps 271 of the 1,000 records; the window stands at their end.
    QTest::newRow("filtered, window moved") << "5" << -1 << "row 950" << false << false << "row 950";
    QTest::newRow("filtered, scan from current") << "5" << 554 << "row 9" << true << true << "row 905";
}

// On a result larger than the grid's window (made small here) the search
// counts among the records shown, wherever the window stands, and the
// record it finds becomes current with the window moved to it.
void GridCommandsTest::recordSearchOnWindowedResult()
{
    QFETCH(QString, filter);
    QFETCH(int, start);
    QFETCH(QString, value);
    QFETCH(bool, inLabel);
    QFETCH(bool, fromCurrent);
    QFETCH(QString, found);
    RunWindow w(kFixture);
    w->Grid->resultModel()->setMaxShownRows(100);
    w.run(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
                         "SELECT x AS N, 'row ' || x AS LABEL FROM c"));
    QVERIFY(w->Grid->resultModel()->isWindowed());
    if (!filter.isEmpty()) {
        w->Grid->setFilterValue(1, filter);
        w->Grid->applyFilter();
        QCOMPARE(w->Grid->resultModel()->shownTotal(), 271);
    }
    if (start < 0)
        QTest::keyClick(w->Grid, Qt::Key_End, Qt::ControlModifier);
    else
        w->ADODataSet1->setRecNo(start);
    QCoreApplication::processEvents();

    ModalWatcher watcher([&](QWidget *modal) {
        auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
        dlg->edtValue->setText(value);
        dlg->cbxField->setCurrentText(QStringLiteral("LABEL"));
        (inLabel ? dlg->rbInField : dlg->rbAllFields)->setChecked(true);
        dlg->cbxMode->setCurrentIndex(int(SearchMode::Beginning));
        (fromCurrent ? dlg->rbFromCurrent : dlg->rbFromFirst)->setChecked(true);
        dlg->btnOK->click();
    });
    w->click(w->btnSearchRecords);
    QCOMPARE(watcher.answered(), 1);
    QCoreApplication::processEvents();
    const qint64 record = found.mid(4).toInt() - 1;
    QCOMPARE(w->ADODataSet1->recNo(), record);
    QCOMPARE(w->Grid->currentRecord(), record);
    QCOMPARE(w->Grid->currentIndex().siblingAtColumn(1).data().toString(), found);
}

// Two fields of one name, as a join gives: the search looks in the one
// chosen in the list, and the next search starts with that one again.
void GridCommandsTest::recordSearchInChosenOfSameNamedFields()
{
    RunWindow w(kFixture);
    w.run(QStringLiteral("select empno, ename, sal as empno from emp order by 1"));
    struct Step {
        int listIndex; // among the two "empno" entries
        QString value;
        qint64 found;
    };
    const QList<Step> steps = {{1, "3000.5", 1}, {0, "12", 3}, {1, "2975", 4}};
    for (const Step &s : steps) {
        int startedWith = -1;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
            startedWith = dlg->cbxField->currentIndex();
            QCOMPARE(dlg->cbxField->itemText(s.listIndex), QStringLiteral("empno"));
            dlg->cbxField->setCurrentIndex(s.listIndex);
            dlg->rbInField->setChecked(true);
            dlg->edtValue->setText(s.value);
            dlg->cbxMode->setCurrentIndex(int(SearchMode::Exact));
            dlg->btnOK->click();
        });
        w->click(w->btnSearchRecords);
        QCOMPARE(watcher.answered(), 1);
        QCOMPARE(w->Grid->currentRecord(), s.found);
        if (&s != &steps.first())
            QCOMPARE(startedWith, (&s)[-1].listIndex);
    }
}

// A script tick may replace the result while a grid dialog is open (twice
// here, so that the newest result may well sit where the first one did):
// what the dialog chose then belongs to a result no longer shown and is
// dropped.
void GridCommandsTest::dialogsDropAReplacedResult()
{
    RunWindow w(kFixture);
    w.run(kAll);
    auto replace = [&] {
        w.run(kAll);
        w.run(kAll);
    };
    ModalWatcher setup([&](QWidget *modal) {
        auto *dlg = qobject_cast<GridSetupDialog *>(modal);
        replace();
        dlg->lstColumns->item(0)->setCheckState(Qt::Unchecked);
        dlg->btnOK->click();
    });
    w->click(w->btnEditGrid);
    QCOMPARE(setup.answered(), 1);
    QCOMPARE(w.gridTitles(), (QStringList{"empno", "ename", "sal", "city"}));

    selectCell(w.get(), 0, 1);
    ModalWatcher search([&](QWidget *modal) {
        auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
        replace();
        dlg->edtValue->setText(QStringLiteral("JONES"));
        dlg->rbAllFields->setChecked(true);
        dlg->btnOK->click();
    });
    w->click(w->btnSearchRecords);
    QCOMPARE(search.answered(), 1);
    QCOMPARE(w->Grid->currentRecord(), 0);
}

void GridCommandsTest::searchBeforeAnyResult()
{
    RunWindow w(kFixture);
    ModalWatcher watcher([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); }, true);
    w->click(w->btnSearchRecords); // no dataset yet: no dialog
    w->click(w->btnEditGrid);
    QTest::qWait(50);
    QCOMPARE(watcher.answered(), 0);
}

void GridCommandsTest::gridSetup_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void GridCommandsTest::gridSetup()
{
    QFETCH(bool, ok);
    RunWindow w(kFixture);
    w.run(kAll);
    // Filters on a column that stays and on one that goes.
    w->Grid->setFilterValue(1, QStringLiteral("o"));
    w->Grid->setFilterValue(2, QStringLiteral("3000*"));
    w->Grid->applyFilter();
    QCOMPARE(w.gridColumn(1), QStringList{"SCOTT"});
    const std::vector<GridColumn> before = w->Grid->columns();
    int digit = 0;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dlg = qobject_cast<GridSetupDialog *>(modal);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Grid setup"));
        QListWidget *list = dlg->lstColumns;
        QCOMPARE(list->count(), 4);
        // Move CITY to the top, hide SAL, rename and widen ENAME.
        list->insertItem(0, list->takeItem(3));
        list->item(3)->setCheckState(Qt::Unchecked);
        list->setCurrentRow(2);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("ename"));
        dlg->edtCaption->setText(QStringLiteral("Name"));
        emit dlg->edtCaption->textEdited(QStringLiteral("Name"));
        dlg->cbxAlignment->setCurrentIndex(1);
        dlg->spnWidth->setValue(12);
        digit = dlg->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        dlg->btnApplyToAll->click(); // right alignment and width to CITY and EMPNO, captions kept
        (ok ? dlg->btnOK : dlg->btnCancel)->click();
    });
    w->click(w->btnEditGrid);
    QCOMPARE(watcher.answered(), 1);

    const std::vector<GridColumn> after = w->Grid->columns();
    if (!ok) {
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].width, before[i].width);
        QCOMPARE(w.gridTitles(), (QStringList{"empno", "ename", "sal", "city"}));
        QCOMPARE(w.gridColumn(1), QStringList{"SCOTT"});
        return;
    }
    QCOMPARE(int(after.size()), 3);
    QCOMPARE(after[0].field, 3);
    QCOMPARE(after[1].field, 0);
    QCOMPARE(after[2].field, 1);
    QCOMPARE(after[0].caption, QStringLiteral("city"));
    QCOMPARE(after[2].caption, QStringLiteral("Name"));
    for (const GridColumn &c : after) {
        QCOMPARE(c.width, 12 * digit + 4);
        QCOMPARE(c.alignment, Qt::AlignRight);
    }
    QCOMPARE(w->Grid->fieldCount(), 3);
    QCOMPARE(w->Grid->resultModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // The hidden column's filter went with it; the other one still filters.
    QCOMPARE(w->Grid->filterValue(2), QString());
    QCOMPARE(w->Grid->filterValue(1), QStringLiteral("o"));
    QCOMPARE(w.gridColumn(1), (QStringList{"SCOTT", "JONES"}));

    // The next command brings the default columns back.
    w.run(kAll);
    QCOMPARE(int(w->Grid->columns().size()), 4);
    QCOMPARE(w->Grid->columns()[1].caption, QStringLiteral("ename"));
}

void GridCommandsTest::dialogsWithoutResult()
{
    RunWindow w(kFixture);
    w->cbxShowRecordSet->setChecked(false);
    w.run(QStringLiteral("update emp set sal = sal"));
    int entries = -1;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dlg = qobject_cast<GridSetupDialog *>(modal);
        entries = dlg->lstColumns->count();
        dlg->btnOK->click();
    });
    w->click(w->btnEditGrid);
    QCOMPARE(watcher.answered(), 1);
    QCOMPARE(entries, 0);
    QVERIFY(!w->Grid->hasOpenResult());

    // The search opens too, with no fields, and OK finds nothing.
    int fields = -1;
    ModalWatcher search([&](QWidget *modal) {
        auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
        fields = dlg->cbxField->count();
        dlg->edtValue->setText(QStringLiteral("KING"));
        dlg->btnOK->click();
    });
    w->click(w->btnSearchRecords);
    QCOMPARE(search.answered(), 1);
    QCOMPARE(fields, 0);
    QVERIFY(!w->Grid->hasOpenResult());
}

QTEST_MAIN(GridCommandsTest)
#include "test_grid_commands.moc"
