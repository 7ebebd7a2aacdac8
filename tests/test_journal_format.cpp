// The journal's file format: what a sequence of records reads back as, a
// torn tail at any byte dropped without losing what came before it, and
// the files that are not journals of this version refused.
#include "editor/JournalFormat.h"

#include <QtTest>

using namespace Journal;

struct Step {
    char kind; // 'T' text, 'R' run
    QString text;
};
Q_DECLARE_METATYPE(Step)

namespace {

QByteArray build(const QList<Step> &steps, QList<qsizetype> *ends = nullptr)
{
    QByteArray bytes = header();
    qint64 time = 1700000000000;
    for (const Step &s : steps) {
        bytes += s.kind == 'R' ? runRecord(s.text.toUtf8(), ++time) : textRecord(s.text.toUtf8(), ++time);
        if (ends)
            ends->append(bytes.size());
    }
    return bytes;
}

// What the first `count` steps leave: the newest text, the runs in order.
State expected(const QList<Step> &steps, qsizetype count)
{
    State s;
    for (qsizetype i = 0; i < count; ++i) {
        s.text = steps[i].text;
        if (steps[i].kind == 'R')
            s.history << steps[i].text;
        s.lastChange = 1700000000000 + i + 1;
        s.hasRecords = true;
    }
    return s;
}

void compareState(const State &got, const State &want)
{
    QCOMPARE(got.text, want.text);
    QCOMPARE(got.history, want.history);
    QCOMPARE(got.lastChange, want.lastChange);
    QCOMPARE(got.hasRecords, want.hasRecords);
}
} // namespace

class TestJournalFormat : public QObject
{
    Q_OBJECT

private slots:
    void readsBack_data();
    void readsBack();
    void tornTailAtEveryByte();
    void garbageAfterTheLastRecord();
    void refused_data();
    void refused();
    void compactedEqualsTheLog();
    void crcOfKnownText();
};

void TestJournalFormat::readsBack_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::newRow("nothing") << QList<Step>{};
    QTest::newRow("typing") << QList<Step>{{'T', "s"}, {'T', "sel"}, {'T', "select 1"}};
    QTest::newRow("run, then the cleared editor")
        << QList<Step>{{'T', "select"}, {'R', "select 1 from dual"}, {'T', ""}};
    QTest::newRow("the run is the last word on the text") << QList<Step>{{'T', "draft"}, {'R', "delete from t"}};
    QTest::newRow("same command twice stays twice") << QList<Step>{{'R', "select 1"}, {'R', "select 1"}, {'T', "x"}};
    QTest::newRow("line breaks, an empty last line, non-ASCII and a NUL")
        << QList<Step>{{'R', "select 'ä€😀'\r\nfrom dual\r\n"}, {'T', QString("a\nb\rc") + QChar(0) + "d"}};
    QTest::newRow("empty run") << QList<Step>{{'R', ""}};
}

void TestJournalFormat::readsBack()
{
    QFETCH(QList<Step>, steps);
    const QByteArray bytes = build(steps);
    const Parsed p = parse(bytes);
    compareState(p.state, expected(steps, steps.size()));
    QCOMPARE(p.validLength, bytes.size());
}

// The process may die at any byte of a write: every cut reads as the
// records that were whole, never more, never a torn or doubled entry.
void TestJournalFormat::tornTailAtEveryByte()
{
    const QList<Step> steps{
        {'T', "select"}, {'R', "select * from emp"}, {'T', ""}, {'T', QString(300, QChar('x'))}, {'R', "commit"}};
    QList<qsizetype> ends;
    const QByteArray bytes = build(steps, &ends);
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        const Parsed p = parse(bytes.left(cut));
        const qsizetype whole = std::count_if(ends.begin(), ends.end(), [cut](qsizetype e) { return e <= cut; });
        compareState(p.state, expected(steps, whole));
        QCOMPARE(p.validLength, cut < HeaderSize ? 0 : (whole ? ends[whole - 1] : HeaderSize));
    }
}

// A power loss can leave zeros or stale bytes where the last record was
// meant to be; a single changed byte in a record fails its checksum.
void TestJournalFormat::garbageAfterTheLastRecord()
{
    const QList<Step> steps{{'R', "select 1"}, {'T', "typed"}};
    QList<qsizetype> ends;
    const QByteArray bytes = build(steps, &ends);
    for (const QByteArray &tail : {QByteArray(64, '\0'), QByteArray(5, '\xff'), QByteArray("T\x01\x02garbage")}) {
        const Parsed p = parse(bytes + tail);
        compareState(p.state, expected(steps, 2));
        QCOMPARE(p.validLength, bytes.size());
    }
    for (qsizetype at = ends[0]; at < ends[1]; ++at) {
        QByteArray flipped = bytes;
        flipped[at] = char(flipped[at] ^ 0x20);
        const Parsed p = parse(flipped);
        compareState(p.state, expected(steps, 1));
        QCOMPARE(p.validLength, ends[0]);
    }
}

void TestJournalFormat::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray v2 = header();
    v2[8] = 2;
    QByteArray unknownKind = header();
    {
        QByteArray r = runRecord("x", 1);
        r[4] = 'Q';
        r.chop(4);
        char crc[4];
        qToLittleEndian(crc32(r.constData(), r.size()), crc);
        unknownKind += r + QByteArray(crc, 4);
    }
    QTest::newRow("another program's file") << QByteArray("select * from emp;\n");
    QTest::newRow("short and not the magic") << QByteArray("ZBX");
    QTest::newRow("a later version") << v2;
    QTest::newRow("version 0") << QByteArray(header()).replace(8, 1, QByteArray(1, '\0'));
    QTest::newRow("a whole record of an unknown kind") << unknownKind;
}

void TestJournalFormat::refused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(Damaged, parse(bytes));
}

void TestJournalFormat::compactedEqualsTheLog()
{
    const QList<Step> steps{{'R', "a"}, {'T', "b"}, {'R', "c"}, {'T', "draft"}};
    const State log = parse(build(steps)).state;
    const State fresh = parse(compacted({"a", "c"}, "draft", 1700000000000 + 4)).state;
    compareState(fresh, log);
    // Nothing to recover in a file that got no further than part of its header.
    for (qsizetype n = 0; n < HeaderSize; ++n)
        QVERIFY(!parse(header().left(n)).state.hasRecords);
}

void TestJournalFormat::crcOfKnownText()
{
    // The standard CRC-32 check value.
    QCOMPARE(crc32("123456789", 9), 0xCBF43926u);
}

QTEST_GUILESS_MAIN(TestJournalFormat)
#include "test_journal_format.moc"
