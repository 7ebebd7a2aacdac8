// The grid's counts and positions past two billion records: the records
// shown, a filter's list, and the window that the grid's rows look through,
// over a result of five billion records that exists only as its count.
#include "grid/RecordWindow.h"
#include "grid/ResultModel.h"
#include "grid/ShownRecords.h"

#include <QtTest>

namespace {
constexpr qint64 kFiveBillion = 5'000'000'000;
constexpr qint64 kIntMax = 2'147'483'647;
constexpr int kMaxRows = ResultModel::kMaxShownRows;
} // namespace

class TestGridCounts : public QObject
{
    Q_OBJECT
private slots:
    void allRecords_data();
    void allRecords();
    void filteredRecords();
    void window_data();
    void window();
    void windowEdges();
};

void TestGridCounts::allRecords_data()
{
    QTest::addColumn<qint64>("record");
    QTest::newRow("first") << qint64(0);
    QTest::newRow("last in int") << kIntMax;
    QTest::newRow("first past int") << kIntMax + 1;
    QTest::newRow("past 32 bits") << qint64(4'294'967'301);
    QTest::newRow("last") << kFiveBillion - 1;
}

void TestGridCounts::allRecords()
{
    QFETCH(qint64, record);
    const ShownRecords all(kFiveBillion);
    QCOMPARE(all.count(), kFiveBillion);
    QVERIFY(all.recordAt(ShownPosition(record)) == RecordNo(record));
    QVERIFY(all.positionOf(RecordNo(record)) == ShownPosition(record));
    QVERIFY(all.placeOf(RecordNo(record)) == ShownPosition(record));
    QVERIFY(!all.positionOf(RecordNo(kFiveBillion)));
}

// A filter that keeps records on both sides of 2^31 and 2^32.
void TestGridCounts::filteredRecords()
{
    const RecordList kept = {7, kIntMax, kIntMax + 1, 4'294'967'301, kFiveBillion - 1};
    const ShownRecords shown(kept);
    QCOMPARE(shown.count(), 5);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        QVERIFY(shown.recordAt(ShownPosition(std::int64_t(i))) == RecordNo(kept[i]));
        QVERIFY(shown.positionOf(RecordNo(kept[i])) == ShownPosition(std::int64_t(i)));
    }
    // Left out: no position, and the place where it would stand.
    QVERIFY(!shown.positionOf(RecordNo(3'000'000'000)));
    QVERIFY(shown.placeOf(RecordNo(3'000'000'000)) == ShownPosition(3));
    QVERIFY(shown.placeOf(RecordNo(kFiveBillion)) == ShownPosition(5));
}

void TestGridCounts::window_data()
{
    // The window centred on a record of five billion shown: where it starts.
    QTest::addColumn<qint64>("record");
    QTest::addColumn<qint64>("first");
    QTest::newRow("first record") << qint64(0) << qint64(0);
    QTest::newRow("past int") << kIntMax + 1 << qint64(kIntMax + 1 - kMaxRows / 2);
    QTest::newRow("past 32 bits") << qint64(4'294'967'301) << qint64(4'294'967'301) - kMaxRows / 2;
    QTest::newRow("last record") << kFiveBillion - 1 << qint64(kFiveBillion - kMaxRows);
}

void TestGridCounts::window()
{
    QFETCH(qint64, record);
    QFETCH(qint64, first);
    RecordWindow w(kMaxRows);
    QVERIFY(w.windowed(kFiveBillion));
    QCOMPARE(w.rows(kFiveBillion), kMaxRows);
    w.setFirst(w.centredStart(ShownPosition(record), kFiveBillion));
    QCOMPARE(w.first(), first);
    QCOMPARE(w.rows(kFiveBillion), kMaxRows);
    const std::optional<GridRow> row = w.rowAt(ShownPosition(record), kFiveBillion);
    QVERIFY(row);
    QVERIFY(w.positionOf(*row) == ShownPosition(record));
    QVERIFY(!w.rowAt(ShownPosition(first - 1), kFiveBillion));
    QVERIFY(!w.rowAt(ShownPosition(first + kMaxRows), kFiveBillion));
    // "rec. N of M" counts from the window's top row.
    QCOMPARE(QStringLiteral("rec. %1 of %2").arg(w.positionOf(GridRow(0)).value() + 1).arg(kFiveBillion),
             QStringLiteral("rec. %1 of 5000000000").arg(first + 1));
}

void TestGridCounts::windowEdges()
{
    RecordWindow w(kMaxRows);
    const std::int64_t margin = kMaxRows / 8;
    // At the start only the far edge moves.
    QVERIFY(!w.nearMovableEdge(ShownPosition(0), kFiveBillion));
    QVERIFY(w.nearMovableEdge(ShownPosition(kMaxRows - margin), kFiveBillion));
    // In the middle of the result both do.
    w.setFirst(3'000'000'000);
    QVERIFY(w.nearMovableEdge(ShownPosition(3'000'000'000), kFiveBillion));
    QVERIFY(!w.nearMovableEdge(ShownPosition(3'000'000'000 + kMaxRows / 2), kFiveBillion));
    QVERIFY(w.nearMovableEdge(ShownPosition(3'000'000'000 + kMaxRows - 1), kFiveBillion));
    // At the end only the near edge moves.
    w.setFirst(kFiveBillion - kMaxRows);
    QVERIFY(!w.nearMovableEdge(ShownPosition(kFiveBillion - 1), kFiveBillion));
    QCOMPARE(w.rows(kFiveBillion), kMaxRows);
    // A result that fits has no window to move.
    RecordWindow small(kMaxRows);
    QVERIFY(!small.windowed(kMaxRows));
    QCOMPARE(small.rows(1000), 1000);
    QVERIFY(!small.nearMovableEdge(ShownPosition(999), 1000));
}

QTEST_GUILESS_MAIN(TestGridCounts)
#include "test_grid_counts.moc"
