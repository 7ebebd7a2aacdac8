// A result larger than its memory budget goes on in a file of its own:
// every value reads back as it was stored, the process's own memory stays
// within the budget, the file's space comes back when the result goes or
// the process dies, and a file system short of room stops the fetch with a
// message instead of filling up. Statements run on a thread of their own,
// as in the window.
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "dataaccess/store/ResultMemoryBudget.h"
#include "dataaccess/store/ResultSpace.h"
#include "grid/ResultModel.h"
#include "grid/ResultTextWriter.h"
#include "support/FileFaults.h"
#include "support/ResidentSize.h"
#include "support/SpillFolder.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <functional>
#include <thread>

using namespace resultstore;

namespace {
// While above zero, each posix_fallocate of the spill fails with EINTR, as
// when a signal comes during it, and counts down.
std::atomic<int> fallocateInterruptions{0};
} // namespace

// Takes the place of the C library's for the spill linked into this test.
extern "C" int posix_fallocate(int fd, off_t offset, off_t length)
{
    for (int left = fallocateInterruptions.load(); left > 0;)
        if (fallocateInterruptions.compare_exchange_weak(left, left - 1))
            return EINTR;
    using Real = int (*)(int, off_t, off_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "posix_fallocate"));
    return real(fd, offset, length);
}

namespace {

// Each value 500 digits: few rows for many bytes, so the sanitized run
// stays quick. A quarter of the size under the sanitizer, whose every
// checked access makes reading a GiB back slow.
constexpr int kValueDigits = 500;
constexpr std::int64_t kLargeRows = ResidentSize::meaningful() ? 2'000'000 : 500'000;

QString largeQuery(std::int64_t rows)
{
    return QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < ")
           + QString::number(rows) + QStringLiteral(") select x, printf('%0") + QString::number(kValueDigits)
           + QStringLiteral("d', x) as v from c");
}

const QString kEndlessQuery = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) "
                                             "select x, printf('%050d', x) as v, 'a row of an endless query' as t "
                                             "from c");

// Runs statements on a worker thread; while one runs, `watch` is called
// every millisecond or so, and the highest anonymous resident size seen is
// kept.
struct ThreadedConnection {
    Connection conn;
    std::function<void()> watch;
    long peakAnonKiB = 0;

    ThreadedConnection()
    {
        conn.setConnectionString(QStringLiteral("User ID=scott;Password=tiger;Data Source=:memory:"));
        conn.waitForRun = [this](RunCancel::Kind) {
            while (!conn.awaitRun(1)) {
                peakAnonKiB = std::max(peakAnonKiB, ResidentSize::anonKiB());
                if (watch)
                    watch();
            }
        };
        conn.open();
    }
};

QRegularExpression diskFullMessage(const QString &folder)
{
    return QRegularExpression(QStringLiteral("^The result needs more room than %1 has free \\([0-9.]+ (KiB|MiB) "
                                             "written, [0-9,]+ rows\\); the fetch was stopped\\.$")
                                  .arg(QRegularExpression::escape(folder)));
}

// In a child process of this test: fetches the endless query until killed.
int runEndlessChild()
{
    Connection conn;
    conn.setConnectionString(QStringLiteral("User ID=scott;Password=tiger;Data Source=:memory:"));
    conn.open();
    try {
        conn.execute(kEndlessQuery);
    } catch (const Exception &) {
        return 2; // the disk filled before the kill came
    }
    return 1;
}

} // namespace

class TestResultSpill : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void byteSizes_data();
    void byteSizes();
    void budgets_data();
    void budgets();
    void interruptedAllocation();
    void limitsRead_data();
    void limitsRead();
    void resourceLimitsRead_data();
    void resourceLimitsRead();
    void readsBackExactly();
    void diskBudget();
    void endlessQuery_data();
    void endlessQuery();
    void killedMidFetch();
    void diskFails_data();
    void diskFails();
};

void TestResultSpill::init()
{
    qputenv("ZEMBRIO_RESULT_MEMORY", "64M");
}

void TestResultSpill::cleanup()
{
    qunsetenv("ZEMBRIO_RESULT_MEMORY");
    qunsetenv("XDG_CACHE_HOME");
}

void TestResultSpill::byteSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("bytes"); // 0: refused
    QTest::newRow("bytes") << "1000000" << quint64(1000000);
    QTest::newRow("K") << "512K" << quint64(512) * 1024;
    QTest::newRow("m") << "64m" << (quint64(64) << 20);
    QTest::newRow("G") << "8G" << (quint64(8) << 30);
    QTest::newRow("newline after") << "64M\n" << (quint64(64) << 20);
    QTest::newRow("zero") << "0" << quint64(0);
    QTest::newRow("empty") << "" << quint64(0);
    QTest::newRow("unit only") << "M" << quint64(0);
    QTest::newRow("fraction") << "1.5G" << quint64(0);
    QTest::newRow("negative") << "-1" << quint64(0);
    QTest::newRow("unknown unit") << "64T" << quint64(0);
    QTest::newRow("overflow") << "99999999999G" << quint64(0);
}

void TestResultSpill::byteSizes()
{
    QFETCH(QString, text);
    QFETCH(quint64, bytes);
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(parseByteSize(std::string_view(utf8.constData(), std::size_t(utf8.size()))).value_or(0), bytes);
}

// A signal that interrupts the allocation of the file's blocks: it is made
// again, and the result goes on.
void TestResultSpill::interruptedAllocation()
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const std::int64_t rows = 0;
    {
        ResultSpace space(0, nullptr, &rows);
        fallocateInterruptions = 3;
        Chunk c{};
        try {
            c = space.allocate(1 << 20, false);
        } catch (const Exception &e) {
            fallocateInterruptions = 0;
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(fallocateInterruptions.load(), 0);
        QCOMPARE(c.kind, ChunkKind::File);
        QVERIFY(space.diskBytes() >= 1u << 20);
        std::memset(c.data, 'x', c.capacity); // every page has its block
        freeChunk(c);
    }
    fallocateInterruptions = 0;
}

// The files a process's limits are read from, in a folder that stands for
// the root: its control groups (v2, v1 or both, nested) and its memory.
void TestResultSpill::limitsRead_data()
{
    QTest::addColumn<QString>("cgroup");    // /proc/self/cgroup
    QTest::addColumn<QStringList>("files"); // path under the root, then its content, ...
    QTest::addColumn<quint64>("v2");        // 0: none
    QTest::addColumn<quint64>("v1");
    const QString v2 = QStringLiteral("sys/fs/cgroup"), v1 = QStringLiteral("sys/fs/cgroup/memory");
    QTest::newRow("v2 limit") << "0::/user.slice/app\n"
                              << QStringList{v2 + "/user.slice/app/memory.max", "1073741824\n"} << quint64(1 << 30)
                              << quint64(0);
    QTest::newRow("v2 unlimited, its parent limited")
        << "0::/user.slice/app\n"
        << QStringList{v2 + "/user.slice/app/memory.max", "max\n", v2 + "/user.slice/memory.max", "536870912\n"}
        << quint64(512 << 20) << quint64(0);
    QTest::newRow("v1 limit") << "12:pids:/x\n4:memory:/docker/abc\n1:name=systemd:/x\n"
                              << QStringList{v1 + "/docker/abc/memory.limit_in_bytes", "268435456\n",
                                             v1 + "/memory.limit_in_bytes", "9223372036854771712\n"}
                              << quint64(0) << quint64(256 << 20);
    QTest::newRow("v1 unlimited") << "4:memory:/\n"
                                  << QStringList{v1 + "/memory.limit_in_bytes", "9223372036854771712\n"} << quint64(0)
                                  << quint64(0);
    QTest::newRow("v1 with other controllers, and v2 beside it") << "0::/a\n7:cpu,memory:/b/c\n"
                                                                 << QStringList{v2 + "/a/memory.max",
                                                                                "2147483648\n",
                                                                                v1 + "/b/memory.limit_in_bytes",
                                                                                "1073741824\n",
                                                                                v1 + "/b/c/memory.limit_in_bytes",
                                                                                "4294967296\n"}
                                                                 << quint64(2ull << 30) << quint64(1 << 30);
    QTest::newRow("no memory controller") << "3:cpu:/x\n" << QStringList{} << quint64(0) << quint64(0);
    // Where mountinfo says the hierarchies are: v2 beside v1 (a hybrid
    // system), and a container's v1 mount whose top is its own group.
    const QString mounts = QStringLiteral("36 27 0:32 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
                                          "40 36 0:35 / /sys/fs/cgroup/unified rw shared:5 - cgroup2 cgroup2 rw\n"
                                          "41 36 0:36 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup "
                                          "rw,memory\n");
    QTest::newRow("mounts from mountinfo") << "0::/a\n4:memory:/docker/abc\n"
                                           << QStringList{"proc/self/mountinfo",
                                                          mounts,
                                                          "sys/fs/cgroup/unified/a/memory.max",
                                                          "3221225472\n",
                                                          v1 + "/memory.limit_in_bytes",
                                                          "805306368\n"}
                                           << quint64(3ull << 30) << quint64(768 << 20);
}

void TestResultSpill::limitsRead()
{
    QFETCH(QString, cgroup);
    QFETCH(QStringList, files);
    QFETCH(quint64, v2);
    QFETCH(quint64, v1);
    QTemporaryDir root;
    const auto put = [&](const QString &path, const QString &content) {
        const QString full = root.filePath(path);
        QVERIFY(QDir().mkpath(QFileInfo(full).absolutePath()));
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    };
    put(QStringLiteral("proc/self/cgroup"), cgroup);
    put(QStringLiteral("proc/meminfo"), QStringLiteral("MemTotal: 67108864 kB\nMemAvailable: 33554432 kB\n"));
    put(QStringLiteral("proc/self/status"),
        QStringLiteral("VmSize:  2097152 kB\nVmRSS:  131072 kB\nVmData:  1048576 kB\n"));
    for (qsizetype i = 0; i + 1 < files.size(); i += 2)
        put(files[i], files[i + 1]);
    const MemoryLimits limits = readMemoryLimits(QFile::encodeName(root.path()).toStdString());
    QCOMPARE(limits.available, 32ull << 30);
    QCOMPARE(limits.resident, 128ull << 20);
    QCOMPARE(limits.mapped, 2ull << 30);
    QCOMPARE(limits.data, 1ull << 30);
    QCOMPARE(limits.cgroupV2.value_or(0), v2);
    QCOMPARE(limits.cgroupV1.value_or(0), v1);
}

// The process's own resource limits, set for the case: the budget the
// window would take stays within what is left under them.
void TestResultSpill::resourceLimitsRead_data()
{
    QTest::addColumn<int>("resource");
    QTest::newRow("RLIMIT_AS") << int(RLIMIT_AS);
    QTest::newRow("RLIMIT_DATA") << int(RLIMIT_DATA);
}

void TestResultSpill::resourceLimitsRead()
{
    QFETCH(int, resource);
    // The budget as the limits make it, not as a case before set it.
    const QByteArray set = qgetenv("ZEMBRIO_RESULT_MEMORY");
    qunsetenv("ZEMBRIO_RESULT_MEMORY");
    const auto restore = qScopeGuard([&] {
        if (!set.isNull())
            qputenv("ZEMBRIO_RESULT_MEMORY", set);
    });
    const MemoryLimits before = readMemoryLimits();
    const std::uint64_t used = resource == RLIMIT_AS ? before.mapped : before.data;
    const std::uint64_t room = 256ull << 20;
    rlimit old{};
    QVERIFY(getrlimit(resource, &old) == 0);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(used + room);
    QVERIFY(tight.rlim_cur <= old.rlim_max);
    QVERIFY(setrlimit(resource, &tight) == 0);
    const MemoryLimits limits = readMemoryLimits();
    const std::uint64_t budget = resultMemoryBudget();
    QVERIFY(setrlimit(resource, &old) == 0);
    QCOMPARE((resource == RLIMIT_AS ? limits.addressSpace : limits.dataSegment).value_or(0), used + room);
    // What is mapped moves a little between the two readings.
    QVERIFY2(budget <= (room + (16ull << 20)) / 2, qPrintable(QString::number(budget)));
}

void TestResultSpill::budgets_data()
{
    QTest::addColumn<quint64>("available");
    QTest::addColumn<quint64>("cgroupV2"); // 0: none, here and in the other limits
    QTest::addColumn<quint64>("cgroupV1");
    QTest::addColumn<quint64>("addressSpace");
    QTest::addColumn<quint64>("dataSegment");
    QTest::addColumn<quint64>("resident");
    QTest::addColumn<quint64>("mapped");
    QTest::addColumn<quint64>("data");
    QTest::addColumn<quint64>("budget");
    const quint64 G = 1ull << 30, M = 1ull << 20, none = 0;
    QTest::newRow("no group limit") << 8 * G << none << none << none << none << G << 2 * G << G << 4 * G;
    QTest::newRow("group limit below available")
        << 8 * G << 2 * G << none << none << none << 512 * M << G << 512 * M << 768 * M;
    QTest::newRow("available below group limit")
        << G << 4 * G << none << none << none << 512 * M << G << 512 * M << 512 * M;
    QTest::newRow("window holds the group's all")
        << 8 * G << G << none << none << none << 2 * G << 3 * G << 2 * G << quint64(kMinBudget);
    QTest::newRow("little memory: the least budget")
        << 10 * M << none << none << none << none << quint64(0) << quint64(0) << quint64(0) << quint64(kMinBudget);
    QTest::newRow("cgroup v1 limit") << 8 * G << none << 2 * G << none << none << 512 * M << G << 512 * M << 768 * M;
    QTest::newRow("v1 below v2") << 8 * G << 4 * G << 2 * G << none << none << 512 * M << G << 512 * M << 768 * M;
    QTest::newRow("v2 below v1") << 8 * G << 2 * G << 4 * G << none << none << 512 * M << G << 512 * M << 768 * M;
    QTest::newRow("RLIMIT_AS less what is mapped")
        << 8 * G << none << none << 3 * G << none << 512 * M << 2 * G << G << 512 * M;
    QTest::newRow("RLIMIT_DATA less the data segment")
        << 8 * G << 4 * G << none << none << 2 * G << 512 * M << 4 * G << G << 512 * M;
    QTest::newRow("RLIMIT_AS all mapped")
        << 8 * G << none << none << G << none << 512 * M << 2 * G << G << quint64(kMinBudget);
}

void TestResultSpill::budgets()
{
    QFETCH(quint64, available);
    QFETCH(quint64, cgroupV2);
    QFETCH(quint64, cgroupV1);
    QFETCH(quint64, addressSpace);
    QFETCH(quint64, dataSegment);
    QFETCH(quint64, resident);
    QFETCH(quint64, mapped);
    QFETCH(quint64, data);
    QFETCH(quint64, budget);
    const auto limit = [](quint64 v) { return v ? std::optional<std::uint64_t>(v) : std::nullopt; };
    const MemoryLimits limits{available,          limit(cgroupV2), limit(cgroupV1), limit(addressSpace),
                              limit(dataSegment), resident,        mapped,          data};
    QCOMPARE(budgetFrom(limits), budget);
    // The disk's reserve: a tenth, at most 2 GiB.
    QCOMPARE(ResultSpace::reserveOf(64ull << 20), (64ull << 20) / 10);
    QCOMPARE(ResultSpace::reserveOf(1ull << 40), 2ull << 30);
}

// A result of a GiB with a budget of 64 MiB: read back whole through the
// grid's model and through export, with the process's own memory bounded
// throughout, and no file left once it is released.
void TestResultSpill::readsBackExactly()
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString folder = spillFolder();
    ThreadedConnection t;
    t.conn.execute(QStringLiteral("select 1")); // SQLite's caches, the first thread
    const long anonBefore = ResidentSize::anonKiB();

    RecordsetHandle result(t.conn.execute(largeQuery(kLargeRows)));
    QCOMPARE(result->recordCount(), kLargeRows);
    QVERIFY(result->diskBytes() > std::uint64_t(kLargeRows) * kValueDigits - (64u << 20));
    QCOMPARE(SpillFolder::openFiles(folder), 1);
    QCOMPARE(SpillFolder::entries(folder), QStringList()); // nameless from the start

    ResultModel model;
    model.setResult(result);
    QCOMPARE(model.rowCount(), int(kLargeRows));
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString x = QString::number(r + 1);
        const QString shownX = model.data(model.index(r, 0)).toString();
        const QString shownV = model.data(model.index(r, 1)).toString();
        if (shownX != x || shownV != x.rightJustified(kValueDigits, QLatin1Char('0')))
            QFAIL(qPrintable(QStringLiteral("record %1 reads %2, %3").arg(r).arg(shownX, shownV.left(40))));
    }

    // The writer shares the result; it goes before the release below.
    auto writer = std::make_unique<ResultTextWriter>(
        result, std::vector<TextColumn>{{0, QStringLiteral("X")}, {1, QStringLiteral("V")}}, TextFormat::Csv);
    std::string out;
    std::int64_t line = -1; // the title line first
    std::string expected;
    while (!writer->done()) {
        out.clear();
        writer->writeSome(out, 1 << 20);
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find("\r\n", at);
            QVERIFY(end != std::string::npos); // whole records only
            if (line < 0) {
                expected = "X,V";
            } else {
                const std::string x = std::to_string(line + 1);
                expected = x + ',' + std::string(kValueDigits - x.size(), '0') + x;
            }
            if (out.compare(at, end - at, expected) != 0)
                QFAIL(qPrintable(QStringLiteral("export line %1 differs").arg(line + 2)));
            at = end + 2;
            ++line;
        }
    }
    QCOMPARE(line, kLargeRows);

    if (ResidentSize::meaningful()) {
        // The budget, what the store keeps besides the values (an index
        // entry per 32 rows, the chunks being filled) and what the model and
        // the export allocate.
        const long grown = std::max(t.peakAnonKiB, ResidentSize::anonKiB()) - anonBefore;
        qInfo("anonymous memory grew by %ld KiB at most; %llu MiB on disk", grown,
              (unsigned long long)(result->diskBytes() >> 20));
        QVERIFY2(grown < (64 + 48) * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown)));
    }

    writer.reset();
    model.setResult(nullptr);
    result.reset();
    QCOMPARE(SpillFolder::openFiles(folder), 0);
    QCOMPARE(SpillFolder::entries(folder), QStringList());
}

// A file system of 64 MiB holds the folder: the fetch stops short of its
// reserve with the message, returns everything, and the next run works.
void TestResultSpill::diskBudget()
{
    SpillFolder::SmallFileSystem fs("64m");
    if (!fs.mounted())
        QSKIP("mounting a tmpfs needs root");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(fs.path()));
    qputenv("ZEMBRIO_RESULT_MEMORY", "4M");
    const QString folder = spillFolder();
    ThreadedConnection t;
    const std::uint64_t usedBefore = SpillFolder::usedBytes(fs.path());

    try {
        t.conn.execute(largeQuery(400'000)); // about 200 MB
        QFAIL("the fetch should have stopped");
    } catch (const Exception &e) {
        QVERIFY2(diskFullMessage(folder).match(e.message()).hasMatch(), qPrintable(e.message()));
    }
    QCOMPARE(SpillFolder::openFiles(folder), 0);
    QCOMPARE(SpillFolder::entries(folder), QStringList());
    QVERIFY(SpillFolder::usedBytes(fs.path()) <= usedBefore + 64 * 1024);

    RecordsetHandle next(t.conn.execute(largeQuery(60'000))); // about 30 MB: spills and fits
    QVERIFY(next->diskBytes() > 0);
    QCOMPARE(next->recordCount(), 60'000);
    QCOMPARE(next->text(59'999, 1), QString::number(60'000).rightJustified(kValueDigits, QLatin1Char('0')));
    next.reset();
    QVERIFY(SpillFolder::usedBytes(fs.path()) <= usedBefore + 64 * 1024);
}

void TestResultSpill::endlessQuery_data()
{
    // When the cancel comes: after this many rows, or once this much is on disk.
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<quint64>("onDisk");
    QTest::newRow("in memory still") << qint64(10'000) << quint64(0);
    QTest::newRow("just spilled") << qint64(0) << quint64(1);
    QTest::newRow("disk nearly at its reserve") << qint64(0) << (quint64(40) << 20);
    QTest::newRow("left alone") << qint64(0) << quint64(0);
}

// The endless query under a budget of 4 MiB on a 64 MiB file system: a
// cancel stops it at any stage and returns its memory and disk; left alone
// it ends at the disk's reserve.
void TestResultSpill::endlessQuery()
{
    QFETCH(qint64, rows);
    QFETCH(quint64, onDisk);
    SpillFolder::SmallFileSystem fs("64m");
    if (!fs.mounted())
        QSKIP("mounting a tmpfs needs root");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(fs.path()));
    qputenv("ZEMBRIO_RESULT_MEMORY", "4M");
    const QString folder = spillFolder();
    ThreadedConnection t;
    t.conn.execute(QStringLiteral("select 1"));
    const long anonBefore = ResidentSize::anonKiB();
    const std::uint64_t usedBefore = SpillFolder::usedBytes(fs.path());

    bool cancelled = false;
    t.watch = [&] {
        if (cancelled || (rows == 0 && onDisk == 0))
            return;
        if ((rows && t.conn.fetchedRows() >= rows) || (onDisk && t.conn.spilledBytes() >= onDisk)) {
            QCOMPARE(t.conn.spilledBytes() > 0, onDisk > 0);
            t.conn.cancel();
            cancelled = true;
        }
    };
    try {
        t.conn.execute(kEndlessQuery);
        QFAIL("an endless query ended");
    } catch (const EDriverError &e) {
        QVERIFY2(cancelled, qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("interrupted"));
    } catch (const Exception &e) {
        QVERIFY2(!cancelled, qPrintable(e.message()));
        QVERIFY2(diskFullMessage(folder).match(e.message()).hasMatch(), qPrintable(e.message()));
    }
    QCOMPARE(SpillFolder::openFiles(folder), 0);
    QCOMPARE(SpillFolder::entries(folder), QStringList());
    QVERIFY(SpillFolder::usedBytes(fs.path()) <= usedBefore + 64 * 1024);
    if (ResidentSize::meaningful()) {
        qInfo("anonymous memory: %ld KiB at most during the fetch, %ld KiB after", t.peakAnonKiB - anonBefore,
              ResidentSize::anonKiB() - anonBefore);
        QVERIFY(t.peakAnonKiB - anonBefore < (4 + 32) * 1024);
        QVERIFY(ResidentSize::anonKiB() - anonBefore < 8 * 1024);
    }
}

// A process killed in the middle of a spilled fetch leaves nothing: the
// file had no name, and its space goes with the last descriptor.
void TestResultSpill::killedMidFetch()
{
    // Room for a few seconds of writing, so the kill comes first.
    SpillFolder::SmallFileSystem fs("512m");
    QTemporaryDir plain;
    const QString cache = fs.mounted() ? fs.path() : plain.path();
    const QString folder = cache + QStringLiteral("/Zembrio");
    const std::uint64_t usedBefore = SpillFolder::usedBytes(cache);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEMBRIO_SPILL_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZEMBRIO_RESULT_MEMORY"), QStringLiteral("4M"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const QString pid = QString::number(child.processId());
    // Until the child's result has its file and some of it is written.
    QTRY_VERIFY_WITH_TIMEOUT(SpillFolder::openFiles(folder, pid) == 1
                                 && (!fs.mounted() || SpillFolder::usedBytes(cache) > usedBefore + (8u << 20)),
                             120'000);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(SpillFolder::entries(folder), QStringList());
    if (fs.mounted())
        QTRY_VERIFY(SpillFolder::usedBytes(cache) <= usedBefore + 64 * 1024);
}

void TestResultSpill::diskFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the disk fills up midway") << "full";
    QTest::newRow("the folder is read-only") << "read-only";
}

// A disk that refuses the spill (full midway, or a folder made read-only)
// stops the fetch with a message that says so, leaves no file behind, and
// the next statement works.
void TestResultSpill::diskFails()
{
    QFETCH(QString, how);
    qputenv("ZEMBRIO_RESULT_MEMORY", "4M");
    const QString folder = spillFolder();
    ThreadedConnection t;
    t.conn.execute(QStringLiteral("select 1"));
    {
        std::unique_ptr<FileFaults::Full> full;
        std::unique_ptr<FileFaults::ReadOnly> readOnly;
        if (how == QLatin1String("full"))
            full = std::make_unique<FileFaults::Full>(16 << 20); // room for a few chunks
        else
            readOnly = std::make_unique<FileFaults::ReadOnly>(folder);
        try {
            t.conn.execute(largeQuery(200'000)); // about 100 MB
            QFAIL("the fetch should have stopped");
        } catch (const Exception &e) {
            if (how == QLatin1String("full"))
                QVERIFY2(diskFullMessage(folder).match(e.message()).hasMatch(), qPrintable(e.message()));
            else
                QVERIFY2(
                    e.message().startsWith(
                        QStringLiteral("The result could not be written to %1: Read-only file system (").arg(folder)),
                    qPrintable(e.message()));
        }
    }
    QCOMPARE(SpillFolder::openFiles(folder), 0);
    QCOMPARE(SpillFolder::entries(folder), QStringList());
    RecordsetHandle next(t.conn.execute(largeQuery(20'000)));
    QVERIFY(next->diskBytes() > 0);
    QCOMPARE(next->recordCount(), 20'000);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("ZEMBRIO_SPILL_CHILD"))
        return runEndlessChild();
    QCoreApplication app(argc, argv);
    TestResultSpill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_result_spill.moc"
