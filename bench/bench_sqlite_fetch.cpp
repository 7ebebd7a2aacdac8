// Fetch speed and memory of the embedded SQLite backend.
//
// For each row count (default 1, 4 and 16 million; the table big of
// BigTable.h, generated once per count), measures in the same run, best of
// 3 each, interleaved:
//   - the text loop: sqlite3_step reading every column as text, keeping
//     nothing (SQLite renders every number as text here);
//   - the own-type loop: every column read in its own type (an integer as
//     an integer, a real as a double, a text or blob as its bytes), keeping
//     nothing: what any fetch of these values must do at least;
//   - the step-only loop: sqlite3_step alone;
//   - "select * from big" through Connection/Command into the result store.
// Targets: the fetch at most 1.0 times the own-type loop at 1 million rows
// and 1.1 times at 16 million, and 16 million rows at most 16.5 times the
// time of 1 million.
//
// Then, for 1 and 16 million rows, the first fetch of a fresh process and a
// re-fetch in it, with the huge-page hint on 2 MiB chunks and without
// (each a child process of its own, alternating); then the stored bytes
// against the cell text bytes, and a wide result (200 columns x 40,000 rows
// of 80-byte texts) that the query itself generates.
//
// Usage: bench_sqlite_fetch [rows ...]
//        bench_sqlite_fetch --only fetch|own-type ROWS RUNS
//                           one measurement only, RUNS times (for a profiler)

#include "BigTable.h"
#include "dataaccess/Connection.h"
#include "dataaccess/store/ResultChunks.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string sizeText(std::int64_t rows)
{
    return std::to_string(rows);
}

// Every column read in its own type, nothing kept.
double ownTypeLoop(const std::string &path)
{
    sqlite3 *db = BigTable::openForReading(path);
    const auto start = Clock::now();
    sqlite3_stmt *st = nullptr;
    BigTable::check(sqlite3_prepare_v3(db, "select * from big", -1, 0, &st, nullptr), db, "prepare");
    const int n = sqlite3_column_count(st);
    std::uint64_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            sqlite3_value *v = sqlite3_column_value(st, i);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER: sink += std::uint64_t(sqlite3_value_int64(v)); break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_value_double(v);
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                sink += bits;
                break;
            }
            case SQLITE_TEXT:
                sink += reinterpret_cast<std::uintptr_t>(sqlite3_value_text(v)) + std::uint64_t(sqlite3_value_bytes(v));
                break;
            case SQLITE_BLOB:
                sink += reinterpret_cast<std::uintptr_t>(sqlite3_value_blob(v)) + std::uint64_t(sqlite3_value_bytes(v));
                break;
            default: break;
            }
        }
    }
    sqlite3_finalize(st);
    const double t = since(start);
    sqlite3_close(db);
    if (sink == 42)
        std::printf(" "); // keeps the reads from being optimised away
    return t;
}

double stepOnlyLoop(const std::string &path)
{
    sqlite3 *db = BigTable::openForReading(path);
    const auto start = Clock::now();
    sqlite3_stmt *st = nullptr;
    BigTable::check(sqlite3_prepare_v3(db, "select * from big", -1, 0, &st, nullptr), db, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) {}
    sqlite3_finalize(st);
    const double t = since(start);
    sqlite3_close(db);
    return t;
}

QString connectionString(const std::string &path)
{
    return QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=;Password=;Data Source=")
           + QString::fromStdString(path);
}

// A connection and its command on one database file, as the window holds them.
struct Fetcher {
    Connection conn;
    Command cmd;
    explicit Fetcher(const QString &connString, const QString &sql)
    {
        conn.setObjectName(QStringLiteral("ADOConnection1"));
        conn.setConnectionString(connString);
        conn.open();
        cmd.setObjectName(QStringLiteral("ADOCommand1"));
        cmd.setConnection(&conn);
        cmd.setCommandText(sql);
    }
    // The seconds to the whole result; it is released afterwards, untimed.
    double fetch(std::size_t *stored = nullptr, std::int64_t *rows = nullptr)
    {
        const auto start = Clock::now();
        RecordsetHandle rs = cmd.execute();
        const double t = since(start);
        if (stored)
            *stored = rs->storageBytes();
        if (rows)
            *rows = rs->recordCount();
        return t;
    }
};

// A child's part: this process's first fetch and a re-fetch, with the hint
// as asked. Prints "<first> <re-fetch>" in seconds.
int firstFetch(std::int64_t rows, bool hint)
{
    resultstore::setHugePageHint(hint);
    Fetcher f(connectionString(BigTable::pathFor(rows)), QStringLiteral("select * from big"));
    const double first = f.fetch();
    const double again = f.fetch();
    std::printf("%.4f %.4f\n", first, again);
    return 0;
}

// One measurement alone, `runs` times, each printed.
int only(const char *what, std::int64_t rows, int runs)
{
    const std::string path = BigTable::pathFor(rows);
    BigTable::ensure(path, rows);
    const bool fetch = std::strcmp(what, "fetch") == 0;
    if (!fetch && std::strcmp(what, "own-type") != 0)
        return 2;
    Fetcher f(connectionString(path), QStringLiteral("select * from big"));
    for (int i = 0; i < runs; ++i)
        std::printf("%s %.4f s\n", what, fetch ? f.fetch() : ownTypeLoop(path));
    return 0;
}

struct Loops {
    double text = 1e9, ownType = 1e9, stepOnly = 1e9, fetch = 1e9;
    std::size_t cellBytes = 0, stored = 0;
    std::int64_t rows = 0;
};

Loops measure(std::int64_t rows)
{
    const std::string path = BigTable::pathFor(rows);
    BigTable::ensure(path, rows);
    Fetcher f(connectionString(path), QStringLiteral("select * from big"));
    Loops l;
    for (int round = 0; round < kRounds; ++round) {
        l.text = std::min(l.text, BigTable::plainLoop(path, l.cellBytes));
        l.ownType = std::min(l.ownType, ownTypeLoop(path));
        l.stepOnly = std::min(l.stepOnly, stepOnlyLoop(path));
        l.fetch = std::min(l.fetch, f.fetch(&l.stored, &l.rows));
    }
    const std::string n = sizeText(rows);
    std::printf("%s rows: text loop %.3f s, own-type loop %.3f s, step-only loop %.3f s, fetch %.3f s (best of %d)\n",
                n.c_str(), l.text, l.ownType, l.stepOnly, l.fetch, kRounds);
    if (l.rows != rows)
        std::printf("  (the fetch returned %lld rows!)\n", static_cast<long long>(l.rows));
    std::printf("fetch / text loop, %s rows: %.3f\n", n.c_str(), l.fetch / l.text);
    std::printf("fetch / own-type loop, %s rows: %.3f\n", n.c_str(), l.fetch / l.ownType);
    std::printf("fetch / step-only loop, %s rows: %.3f\n", n.c_str(), l.fetch / l.stepOnly);
    std::printf("stored / cell text bytes, %s rows: %.3f  (target <= 1.5)\n", n.c_str(),
                double(l.stored) / double(l.cellBytes));
    std::fflush(stdout);
    return l;
}

// Both ways of taking 2 MiB chunks, each in fresh processes, alternating.
void hugePageHint(const char *self, std::int64_t rows)
{
    constexpr int kRuns = 3;
    std::map<bool, std::vector<std::pair<double, double>>> runs;
    for (int i = 0; i < 2 * kRuns; ++i) {
        const bool hint = (i % 2 == 0) == (rows % 2 == 0);
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("--first"), QString::number(rows),
                                                   hint ? QStringLiteral("on") : QStringLiteral("off")});
        child.waitForFinished(-1);
        double first = 0, again = 0;
        if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &first, &again) == 2)
            runs[hint].push_back({first, again});
    }
    const std::string n = sizeText(rows);
    for (const bool hint : {true, false}) {
        auto &r = runs[hint];
        if (r.empty())
            continue;
        std::vector<double> firsts, agains;
        for (const auto &[a, b] : r) {
            firsts.push_back(a);
            agains.push_back(b);
        }
        std::sort(firsts.begin(), firsts.end());
        std::sort(agains.begin(), agains.end());
        std::printf("huge-page hint %s, %s rows: first fetch %.3f s, re-fetch %.3f s (median of %zu processes)\n",
                    hint ? "on " : "off", n.c_str(), firsts[firsts.size() / 2], agains[agains.size() / 2],
                    firsts.size());
    }
    std::printf("  the program takes them %s the hint\n", resultstore::hugePageHint() ? "with" : "without");
    std::fflush(stdout);
}

// The wide query: each cell an 80-character text that differs per cell.
constexpr int kWideColumns = 200;
constexpr int kWideRows = 40000;
std::string wideQuery()
{
    std::string sql = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < "
                      + std::to_string(kWideRows) + ") SELECT ";
    for (int c = 0; c < kWideColumns; ++c) {
        if (c)
            sql += ", ";
        sql += "printf('%080d', x * " + std::to_string(kWideColumns) + " + " + std::to_string(c) + ") AS c"
               + std::to_string(c);
    }
    return sql + " FROM r";
}

// The reference for the wide query: a plain step loop over it, reading every
// cell as text and keeping nothing.
std::size_t wideCellBytes(double &seconds)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::string sql = wideQuery();
    const auto start = Clock::now();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::size_t total = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < kWideColumns; ++i) {
            sqlite3_column_text(st, i);
            total += std::size_t(sqlite3_column_bytes(st, i));
        }
    sqlite3_finalize(st);
    seconds = since(start);
    sqlite3_close(db);
    return total;
}

void wideResult()
{
    Fetcher f(QStringLiteral("Provider=MSDAORA.1;Data Source=:memory:"), QString::fromStdString(wideQuery()));
    std::size_t stored = 0;
    const double ours = f.fetch(&stored);
    double plain = 0;
    const std::size_t cellBytes = wideCellBytes(plain);
    const double memRatio = double(stored) / double(cellBytes);
    std::printf("\nwide result: %d columns x %d rows of 80-byte texts\n", kWideColumns, kWideRows);
    std::printf("text loop %.3f s, fetch %.3f s (ratio %.3f)\n", plain, ours, ours / plain);
    std::printf("stored / cell bytes: %.3f  (target <= 1.5) %s\n", memRatio, memRatio <= 1.5 ? "ok" : "MISSED");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--first") == 0)
        return firstFetch(std::atoll(argv[2]), std::strcmp(argv[3], "on") == 0);
    if (argc == 5 && std::strcmp(argv[1], "--only") == 0)
        return only(argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoll(argv[i]));
    if (sizes.empty())
        sizes = {1'000'000, 4'000'000, 16'000'000};

    std::map<std::int64_t, Loops> measured;
    for (const std::int64_t rows : sizes)
        measured[rows] = measure(rows);
    if (measured.count(1'000'000) && measured.count(16'000'000)) {
        const Loops &one = measured[1'000'000], &sixteen = measured[16'000'000];
        std::printf("fetch time, 16000000 / 1000000 rows: %.3f\n", sixteen.fetch / one.fetch);
        std::printf("own-type loop time, 16000000 / 1000000 rows: %.3f\n", sixteen.ownType / one.ownType);
    }
    for (const std::int64_t rows : sizes)
        if (rows == 1'000'000 || rows == 16'000'000)
            hugePageHint(argv[0], rows);
    wideResult();
    return 0;
}
