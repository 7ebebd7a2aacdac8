// The window's side of automatic column widths: "Auto-size grid", the
// resize handler and the run switch the grid's option, and the columns then
// share the grid's width by the width rule.
#include "grid/DBGrid.h"
#include "grid/ResultModel.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

namespace {
// The second value of the first record in fit is far wider than its title, and wide declares eight
// columns of 40 characters, so the default widths of wide overflow the grid while those of fit do
// not.
const char *const kFixture = R"SQL(
CREATE TABLE fit (a TEXT, b TEXT);
INSERT INTO fit VALUES ('xx', 'a much longer value here'), ('y', 'z');
CREATE TABLE wide (c1 VARCHAR(40), c2 VARCHAR(40), c3 VARCHAR(40), c4 VARCHAR(40), c5 VARCHAR(40),
                   c6 VARCHAR(40), c7 VARCHAR(40), c8 VARCHAR(40));
INSERT INTO wide VALUES ('a', 'bb', 'ccc', 'dddd', 'e', 'ff', 'ggg', 'hhhh');
)SQL";

// The second title has several words because a title counts only with its longest word, not with
// its full length.
const QString kTwo = QStringLiteral("select a as \"Short\", b as \"Long Title Words\" from fit");

// Returns the column widths in result order, without the indicator, so that one comparison of two
// lists checks every column.
QList<int> widths(const DBGrid *grid)
{
    QList<int> result;
    for (int c = 0; c < grid->resultModel()->columnCount(); ++c)
        result << grid->cellWidth(c);
    return result;
}

bool autoWidthOn(const DBGrid *grid)
{
    return grid->exOptions().testFlag(eoAutoWidth);
}
}

class RunAutoSizeTest : public QObject
{
    Q_OBJECT

private slots:
    void checkedBoxFitsFromTheRunAfterNext_data();
    void checkedBoxFitsFromTheRunAfterNext();
    void resizeSwitchesOnOnlyAfterAResult_data();
    void resizeSwitchesOnOnlyAfterAResult();

private:
    TestDataHome dataHome;
};

void RunAutoSizeTest::checkedBoxFitsFromTheRunAfterNext_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titleWords"); // each title's longest word
    QTest::addColumn<QStringList>("values");     // the first record
    QTest::addColumn<bool>("narrowed");          // default widths overflow the grid
    // The trailing blank of "Title " is measured too, but here the long value is wider and decides
    // the column.
    QTest::newRow("two columns widened") << kTwo << QStringList{"Short", "Title "}
                                         << QStringList{"xx", "a much longer value here"} << false;
    QTest::newRow("one column fills the grid")
        << QStringLiteral("select a as \"Short\" from fit") << QStringList{"Short"} << QStringList{"xx"} << false;
    QTest::newRow("eight columns narrowed")
        << QStringLiteral("select * from wide") << QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"}
        << QStringList{"a", "bb", "ccc", "dddd", "e", "ff", "ggg", "hhhh"} << true;
}

void RunAutoSizeTest::checkedBoxFitsFromTheRunAfterNext()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titleWords);
    QFETCH(QStringList, values);
    QFETCH(bool, narrowed);

    RunWindow w(kFixture);
    DBGrid *grid = w->Grid;
    w.run(query);
    // Layout and scroll bars settle in the event loop, so the widths and the bar's visibility are
    // read only after it has run.
    QApplication::processEvents();
    const QList<int> defaults = widths(grid);
    QCOMPARE(grid->horizontalScrollBar()->isVisible(), narrowed);
    // Comparing the whole option set with this start value also catches a change to an option
    // other than eoAutoWidth.
    const GridExOptions start = grid->exOptions();
    QVERIFY(!autoWidthOn(grid));

    // Unchecked: resizing changes no option.
    w->resize(w->width() + 60, w->height());
    QCOMPARE(grid->exOptions().toInt(), start.toInt());

    // Checking changes nothing at once; the next run with a result switches
    // the option on, and the columns follow at the next layout rebuild.
    w->cbxAutoSize->click();
    QVERIFY(w->cbxAutoSize->isChecked());
    QCOMPARE(grid->exOptions().toInt(), start.toInt());
    QCOMPARE(widths(grid), defaults);
    w.run(query);
    QVERIFY(autoWidthOn(grid));
    QCOMPARE(grid->exOptions().toInt(), (start | eoAutoWidth).toInt());
    QCOMPARE(widths(grid), defaults);

    // The option was set by the run before, so this is the first run whose columns are laid out
    // with it on.
    w.run(query);
    QApplication::processEvents();
    const QFontMetrics titleFont = grid->horizontalHeader()->fontMetrics();
    const QFontMetrics cellFont = grid->fontMetrics();
    QList<int> wanted;
    int sum = 0;
    for (int c = 0; c < titleWords.size(); ++c) {
        // A column asks for the wider of its title's longest word and its value in the first
        // record, each measured in the font that paints it.
        wanted << std::max(titleFont.horizontalAdvance(titleWords[c]), cellFont.horizontalAdvance(values[c]));
        sum += wanted.last();
    }
    const QScrollBar *vbar = grid->verticalScrollBar();
    // What the columns can share: the grid's width less both frame edges, one pixel for each
    // column and one more (3 for two columns), a visible vertical bar and the indicator.
    const int space = grid->width() - 2 * grid->frameWidth() - (int(titleWords.size()) + 1)
                      - (vbar->isVisible() ? vbar->width() : 0) - grid->indicatorWidth();
    QList<int> expected;
    // Each column gets its part of the space, rounded down: wants of 10, 20 and 40 in 100 pixels
    // give 14, 28 and 57, which leaves one pixel over. The 64-bit product cannot overflow before
    // the division.
    for (int want : wanted)
        expected << int(qint64(want) * space / sum);
    QCOMPARE(widths(grid), expected);
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    // The sections (a column plus its line) share the viewport; only the cut
    // fractions may be left over.
    int sections = 0;
    for (int c = 0; c < titleWords.size(); ++c)
        sections += grid->horizontalHeader()->sectionSize(c);
    QVERIFY(sections <= grid->viewport()->width());
    // Rounding down costs each column less than one pixel, so n columns together leave fewer than
    // n pixels free.
    QVERIFY(sections > grid->viewport()->width() - int(titleWords.size()));
    // With one column the want equals the sum, the division is exact and nothing is left over.
    if (titleWords.size() == 1)
        QCOMPARE(sections, grid->viewport()->width());

    // Unchecking leaves the widths until the next run gives the defaults.
    const QList<int> fitted = widths(grid);
    // Unlike checking, unchecking acts on the option at once, without waiting for a run.
    w->cbxAutoSize->click();
    QVERIFY(!autoWidthOn(grid));
    QCOMPARE(widths(grid), fitted);
    w.run(query);
    QCOMPARE(widths(grid), defaults);
    QVERIFY(!autoWidthOn(grid));
}

void RunAutoSizeTest::resizeSwitchesOnOnlyAfterAResult_data()
{
    QTest::addColumn<QString>("lastRun");
    QTest::addColumn<bool>("switchedOn");
    QTest::newRow("after a result") << kTwo << true;
    QTest::newRow("after a statement without rows") << QStringLiteral("update fit set a = a") << false;
}

void RunAutoSizeTest::resizeSwitchesOnOnlyAfterAResult()
{
    QFETCH(QString, lastRun);
    QFETCH(bool, switchedOn);

    RunWindow w(kFixture);
    // With auto-refresh on, the update would re-run the query before it and leave a result open,
    // and the second row would then test the same as the first.
    w->cbxShowRecordSet->setChecked(false);
    w.run(kTwo);
    w.run(lastRun);
    w->cbxAutoSize->click();
    // A result may already be open here, yet the click alone must not switch the option on; only
    // the resize below may.
    QVERIFY(!autoWidthOn(w->Grid));
    w->resize(w->width() + 40, w->height() + 20);
    QCOMPARE(autoWidthOn(w->Grid), switchedOn);
}

QTEST_MAIN(RunAutoSizeTest)
#include "test_run_autosize.moc"
