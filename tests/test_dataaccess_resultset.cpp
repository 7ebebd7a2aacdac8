#include "dataaccess/Errors.h"
#include "dataaccess/ResultSet.h"

#include <QtTest>
#include <optional>
#include <random>
#include <set>

// The store is checked against a plain reference copy of what went in.
using Cell = std::optional<std::string>;

class TestResultSet : public QObject
{
    Q_OBJECT
private slots:
    void emptyResult();
    void nullsAndEmptyStrings();
    void randomAccessBothWays_data();
    void randomAccessBothWays();
    void largeValueKeptWhole();
    void binaryText();
    void shortRowPadded();
    void fieldLookup();
    void compactForShortValues();
    void wideResultKeepsNoChunkTails();
    void valuesOfTheOtherSort();
    void valueOf4GiBRefused_data();
    void valueOf4GiBRefused();
};

static std::unique_ptr<ResultSet> build(const std::vector<std::vector<Cell>> &rows, int columns,
                                        FieldKind kind = FieldKind::String)
{
    std::vector<FieldDef> fields;
    for (int c = 0; c < columns; ++c)
        fields.push_back({QStringLiteral("C%1").arg(c), kind});
    ResultSetBuilder b(std::move(fields));
    for (const auto &row : rows) {
        for (const Cell &cell : row)
            cell ? b.addValue(cell->data(), cell->size()) : b.addNull();
        b.endRow();
    }
    return b.finish();
}

void TestResultSet::emptyResult()
{
    auto rs = build({}, 3);
    QCOMPARE(rs->recordCount(), 0);
    QCOMPARE(rs->fieldCount(), 3);
    QCOMPARE(rs->field(2).name, QStringLiteral("C2"));
}

void TestResultSet::nullsAndEmptyStrings()
{
    auto rs = build({{Cell(), Cell("")}, {Cell(""), Cell()}}, 2);
    QVERIFY(rs->isNull(0, 0));
    QVERIFY(!rs->isNull(0, 1));
    QCOMPARE(rs->bytes(0, 1).size(), 0u);
    QCOMPARE(rs->text(0, 1), QString());
    QVERIFY(!rs->isNull(1, 0));
    QVERIFY(rs->isNull(1, 1));
}

// Sizes chosen so that cells straddle chunk ends and the varint header
// takes one, two and three bytes.
void TestResultSet::randomAccessBothWays_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("maxLen");
    QTest::newRow("short values") << 20000 << 12;
    QTest::newRow("two-byte headers") << 3000 << 400;
    QTest::newRow("values larger than early chunks") << 300 << 70000;
    QTest::newRow("values larger than a chunk") << 40 << 600000;
}

void TestResultSet::randomAccessBothWays()
{
    QFETCH(int, rows);
    QFETCH(int, maxLen);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> len(0, maxLen);
    std::vector<std::vector<Cell>> ref;
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell> row;
        for (int c = 0; c < 3; ++c) {
            if (rng() % 7 == 0) {
                row.emplace_back();
                continue;
            }
            std::string s(std::size_t(len(rng)), 'a');
            for (char &ch : s)
                ch = char('a' + rng() % 26);
            row.emplace_back(std::move(s));
        }
        ref.push_back(std::move(row));
    }
    auto rs = build(ref, 3);
    QCOMPARE(rs->recordCount(), rows);

    auto check = [&](std::int64_t r) {
        for (int c = 0; c < 3; ++c) {
            const Cell &want = ref[std::size_t(r)][std::size_t(c)];
            if (rs->isNull(r, c) != !want.has_value() || (want && rs->bytes(r, c) != *want))
                QFAIL(qPrintable(QStringLiteral("row %1 column %2 differs").arg(r).arg(c)));
        }
    };
    for (std::int64_t r = rows - 1; r >= 0; --r)
        check(r);
    for (int i = 0; i < 5000; ++i)
        check(std::int64_t(rng() % unsigned(rows)));
}

void TestResultSet::largeValueKeptWhole()
{
    std::string big(5 * 1024 * 1024 + 3, 'x');
    big.back() = 'z';
    auto rs = build({{Cell("a"), Cell(big)}, {Cell(big.substr(0, 100000)), Cell("b")}}, 2);
    QCOMPARE(rs->bytes(0, 1).size(), big.size());
    QCOMPARE(rs->bytes(0, 1).back(), 'z');
    QCOMPARE(rs->text(0, 0), QStringLiteral("a"));
    QCOMPARE(rs->bytes(1, 0).size(), 100000u);
    QCOMPARE(rs->text(1, 1), QStringLiteral("b"));
}

void TestResultSet::binaryText()
{
    const std::string raw("\x00\x01\xff", 3);
    auto rs = build({{Cell(raw)}}, 1, FieldKind::Blob);
    QCOMPARE(rs->bytes(0, 0), std::string_view(raw));
    QCOMPARE(rs->text(0, 0), QStringLiteral("0001FF"));
}

// A row with fewer values than fields must not shift the next row's cells.
void TestResultSet::shortRowPadded()
{
    ResultSetBuilder b({{QStringLiteral("A")}, {QStringLiteral("B")}});
    b.addValue("1", 1);
    b.endRow();
    b.addValue("2", 1);
    b.addValue("3", 1);
    b.endRow();
    auto rs = b.finish();
    QVERIFY(rs->isNull(0, 1));
    QCOMPARE(rs->text(1, 0), QStringLiteral("2"));
    QCOMPARE(rs->text(1, 1), QStringLiteral("3"));
}

void TestResultSet::fieldLookup()
{
    auto rs = build({}, 2);
    QCOMPARE(rs->fieldIndex(QStringLiteral("c1")), 1);
    QCOMPARE(rs->fieldIndex(QStringLiteral("nope")), -1);
}

// The storage of many one-byte values stays close to the values themselves:
// one header byte per cell, a row index of a few bits per row, and at most
// one partly filled chunk.
void TestResultSet::compactForShortValues()
{
    const int rows = 2000000;
    ResultSetBuilder b({{QStringLiteral("FLAG")}});
    for (int r = 0; r < rows; ++r) {
        b.addValue(r % 2 ? "1" : "0", 1);
        b.endRow();
    }
    auto rs = b.finish();
    QVERIFY2(rs->storageBytes() < std::size_t(rows) * 2 + std::size_t(rows) / 2 + 2 * 1024 * 1024 + 64 * 1024,
             qPrintable(QString::number(rs->storageBytes())));
}

// Many columns that each end part-way into a large chunk: once complete,
// the result holds little more than its values.
void TestResultSet::wideResultKeepsNoChunkTails()
{
    const int columns = 200, rows = 2000;
    const std::string value(80, 'v');
    std::vector<FieldDef> fields;
    for (int c = 0; c < columns; ++c)
        fields.push_back({QStringLiteral("C%1").arg(c), FieldKind::String});
    ResultSetBuilder b(std::move(fields));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            b.addValue(value.data(), value.size());
        b.endRow();
    }
    auto rs = b.finish();
    const double cellBytes = double(columns) * rows * double(value.size());
    const double ratio = double(rs->storageBytes()) / cellBytes;
    QVERIFY2(ratio < 1.1, qPrintable(QString::number(ratio)));
    QCOMPARE(rs->bytes(rows - 1, columns - 1), std::string_view(value));
    QCOMPARE(rs->bytes(0, 0), std::string_view(value));
}

// A database that types each value can mix binary and other values in a
// column; each keeps its own sort, across the row index's groups.
void TestResultSet::valuesOfTheOtherSort()
{
    for (FieldKind kind : {FieldKind::String, FieldKind::Blob}) {
        ResultSetBuilder b({{QStringLiteral("V"), kind}});
        const std::set<int> other = {1, 31, 32, 33, 99};
        for (int r = 0; r < 100; ++r) {
            if (r == 50)
                b.addNull();
            else if (other.count(r))
                b.addValueOfOtherSort("AB", 2);
            else
                b.addValue("AB", 2);
            b.endRow();
        }
        auto rs = b.finish();
        for (int r = 0; r < 100; ++r) {
            if (r == 50)
                continue;
            const bool binary = (kind == FieldKind::Blob) != bool(other.count(r));
            QVERIFY2(rs->isBinary(r, 0) == binary, qPrintable(QString::number(r)));
            QCOMPARE(rs->text(r, 0), binary ? QStringLiteral("4142") : QStringLiteral("AB"));
        }
        QVERIFY(rs->isNull(50, 0));
        // A cursor tells the same, stepping or jumping; its text bytes are
        // the editing form.
        std::string scratch;
        ResultSet::Cursor cell(*rs, 0, 0);
        for (std::int64_t r : {0, 1, 2, 31, 32, 33, 34, 50, 51, 98, 99, 33, 1, 0, 99, 31}) {
            cell.moveTo(r);
            const QString where = QStringLiteral("row %1").arg(r);
            QVERIFY2(r == 50 || cell.isBinary() == rs->isBinary(r, 0), qPrintable(where));
            QVERIFY2(QString::fromUtf8(cell.textBytes(scratch)) == rs->text(r, 0), qPrintable(where));
        }
    }
}

void TestResultSet::valueOf4GiBRefused_data()
{
    QTest::addColumn<quint64>("size");
    QTest::newRow("4 GiB") << (quint64(1) << 32);
    QTest::newRow("just under 4 GiB, beyond the offsets") << quint64(0xFFFFFFFFu - 8);
    QTest::newRow("far more") << (quint64(1) << 40);
}

// Chunk offsets are 32-bit: a larger value would corrupt later reads, so it
// is refused before a byte of it is read (the pointer here has just one).
void TestResultSet::valueOf4GiBRefused()
{
    QFETCH(quint64, size);
    ResultSetBuilder b({{QStringLiteral("ID")}, {QStringLiteral("PHOTO"), FieldKind::Blob}});
    b.addValue("1", 1);
    b.addNull();
    b.endRow();
    b.addValue("2", 1);
    const char one = 'x';
    try {
        b.addValue(&one, std::size_t(size));
        QFAIL("taken");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("The value in column PHOTO of record 2 is %1 bytes long; values of "
                                             "4 GiB or more cannot be shown")
                                  .arg(size));
    }
}

QTEST_APPLESS_MAIN(TestResultSet)
#include "test_dataaccess_resultset.moc"
