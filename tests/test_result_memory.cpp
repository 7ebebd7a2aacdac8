// Memory that a result held goes back to the system once the result is
// released, and so does what a cancelled run had fetched. Statements run on
// a thread of their own, as in the window; the C library keeps what such a
// thread allocated in a heap arena of its own, which a later small
// allocation there can pin for the rest of the process.
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "support/ResidentSize.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <malloc.h>
#include <thread>

namespace {
// A thousand columns of 16-digit texts, 4,000 rows: about 65 MiB in the
// store, in chunks small enough to come from the heap rather than from
// mappings of their own.
QString wideQuery()
{
    QStringList columns;
    for (int c = 1; c <= 1000; ++c)
        columns << QStringLiteral("s as c%1").arg(c);
    return QStringLiteral("with recursive n(i, s) as (select 1, printf('%016d', 1) union all "
                          "select i + 1, printf('%016d', i + 1) from n where i < 4000) select ")
           + columns.join(QStringLiteral(", ")) + QStringLiteral(" from n");
}
} // namespace

class TestResultMemory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void memoryReturned_data();
    void memoryReturned();
};

void TestResultMemory::initTestCase()
{
    if (!ResidentSize::meaningful())
        QSKIP("AddressSanitizer keeps freed memory in quarantine: the resident size tells nothing here");
}

void TestResultMemory::memoryReturned_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("result released") << false;
    QTest::newRow("run cancelled") << true;
}

// After the large statement a one-row statement runs, as a user's next
// one would; then the large result is let go. What stays must be far
// below what the result held.
void TestResultMemory::memoryReturned()
{
    QFETCH(bool, cancel);
    Connection conn;
    conn.setConnectionString(QStringLiteral("User ID=scott;Password=tiger;Data Source=:memory:"));
    std::atomic<std::int64_t> cancelAt{0};
    conn.waitForRun = [&](RunCancel::Kind) {
        if (cancelAt > 0) {
            while (!conn.awaitRun(1) && conn.fetchedRows() < cancelAt) {}
            conn.cancel();
        }
    };
    conn.open();
    conn.execute(QStringLiteral("select 1")); // warm up: the first thread, SQLite's caches

    // Start from a process that keeps nothing freed, whatever ran before.
    malloc_trim(0);
    if (!ResidentSize::resetPeak())
        QSKIP("this kernel cannot reset the peak resident size");
    const long before = ResidentSize::nowKiB();
    RecordsetHandle large;
    if (cancel) {
        cancelAt = 3000;
        QVERIFY_THROWS_EXCEPTION(EDriverError, conn.execute(wideQuery()));
        cancelAt = 0;
    } else {
        large = RecordsetHandle(conn.execute(wideQuery()));
        QCOMPARE(large->recordCount(), 4000);
        qInfo("the result holds %zu KiB", large->storageBytes() / 1024);
    }
    const long held = ResidentSize::peakKiB() - before;
    RecordsetHandle small(conn.execute(QStringLiteral("select 'after'")));
    QCOMPARE(small->text(0, 0), QStringLiteral("after"));
    large.reset();
    const long kept = ResidentSize::nowKiB() - before;
    qInfo("resident size rose by %ld KiB at most, %ld KiB remain", held, kept);
    QVERIFY2(held > 40 * 1024, "the large statement should have taken memory");
    QVERIFY2(kept < 8 * 1024, qPrintable(QStringLiteral("%1 KiB kept").arg(kept)));
}

QTEST_GUILESS_MAIN(TestResultMemory)
#include "test_result_memory.moc"
