// Fetch speed and memory of the embedded SQLite backend.
//
// Generates (once) a SQLite file with table big: 1,000,000 rows of six
// columns, then measures in the same run
//   (a) a plain sqlite3_step loop reading every column as text, keeping nothing;
//   (b) "select * from big" through Connection/Command into the result store.
// Targets: time (b) / (a) <= 1.25 (best of 3 each), stored bytes <= 1.5 x the
// bytes of all cell texts plus a fixed overhead.
//
// Usage: bench_sqlite_fetch [database file]   (default /tmp/zembrio_bench_big.db)

#include "dataaccess/Connection.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <string>

namespace {
constexpr int kRows = 1000000;

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void generate(const std::string &path)
{
    std::remove(path.c_str());
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, code VARCHAR(8), "
                           "amount REAL, created DATETIME, flag INTEGER);BEGIN",
                       nullptr, nullptr, nullptr), db, "create");
    sqlite3_stmt *ins = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    static const char *const names[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    char code[16], created[32];
    for (int i = 1; i <= kRows; ++i) {
        std::snprintf(code, sizeof code, "C%05u", next() % 100000);
        std::snprintf(created, sizeof created, "20%02u-%02u-%02uT%02u:%02u:%02u", 10 + next() % 15,
                      1 + next() % 12, 1 + next() % 28, next() % 24, next() % 60, next() % 60);
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, names[next() % 8], -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 4, double(next() % 1000000) / 100.0);
        sqlite3_bind_text(ins, 5, created, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 6, int(next() >> 16) & 1);
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// Wall-clock and CPU time of one measured step. On a shared machine the CPU
// time of this process is the steadier figure; both are printed.
struct Timer {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu0 = cpuNow();

    static double cpuNow()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    double wallSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    }
    double cpuSeconds() const { return cpuNow() - cpu0; }
};

struct Best {
    double wall = 1e9;
    double cpu = 1e9;
    void take(const Timer &t)
    {
        const double w = t.wallSeconds(), c = t.cpuSeconds();
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// The reference: every column of every row read as text, nothing kept.
void plainLoop(const std::string &path, std::size_t &cellBytes, Best &best)
{
    sqlite3 *db = nullptr;
    // Same threading mode as our connection, so the loop is not slowed by locking we avoid.
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), db, "open");
    const Timer timer;
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v3(db, "select * from big", -1, 0, &st, nullptr), db, "prepare");
    const int n = sqlite3_column_count(st);
    std::size_t total = 0;
    std::uintptr_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            sink ^= reinterpret_cast<std::uintptr_t>(sqlite3_column_text(st, i));
            total += std::size_t(sqlite3_column_bytes(st, i));
        }
    }
    sqlite3_finalize(st);
    best.take(timer);
    sqlite3_close(db);
    cellBytes = total + (sink & 0); // keeps the reads from being optimised away
}

long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key) + 1));
    return -1;
}

// Resets the peak so VmHWM shows only what comes after; false where unsupported.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}
} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : "/tmp/zembrio_bench_big.db";
    if (!QFile::exists(QString::fromStdString(path))) {
        std::printf("generating %s ...\n", path.c_str());
        generate(path);
    }

    Connection conn;
    conn.setObjectName(QStringLiteral("ADOConnection1"));
    conn.setConnectionString(QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=;"
                                            "Password=;Data Source=") + QString::fromStdString(path));
    conn.open();
    Command cmd;
    cmd.setObjectName(QStringLiteral("ADOCommand1"));
    cmd.setConnection(&conn);
    cmd.setCommandText(QStringLiteral("select * from big"));

    // Memory first, while nothing else is held.
    const bool peakReset = resetPeak();
    const long rssBefore = statusKb("VmRSS:");
    RecordsetHandle rs = cmd.execute();
    const long peakAfter = statusKb("VmHWM:");
    const std::size_t stored = rs->storageBytes();
    const std::int64_t rows = rs->recordCount();
    rs.reset();

    Best plain, ours;
    std::size_t cellBytes = 0;
    for (int round = 0; round < 3; ++round) {
        plainLoop(path, cellBytes, plain);
        const Timer timer;
        rs = cmd.execute();
        ours.take(timer);
        rs.reset();
    }

    const double ratio = ours.wall / plain.wall;
    const double cpuRatio = ours.cpu / plain.cpu;
    const double memRatio = double(stored) / double(cellBytes);
    std::printf("rows fetched:                 %lld\n", static_cast<long long>(rows));
    std::printf("(a) plain sqlite3_step loop:  %.3f s wall, %.3f s CPU (best of 3)\n", plain.wall, plain.cpu);
    std::printf("(b) Connection/Command store: %.3f s wall, %.3f s CPU (best of 3)\n", ours.wall, ours.cpu);
    std::printf("time ratio (b)/(a):           %.3f wall, %.3f CPU  (target <= 1.25) %s\n", ratio, cpuRatio,
                ratio <= 1.25 ? "ok" : "MISSED");
    std::printf("cell text bytes:              %zu\n", cellBytes);
    std::printf("stored result bytes:          %zu\n", stored);
    std::printf("stored / cell bytes:          %.3f  (target <= 1.5) %s\n", memRatio, memRatio <= 1.5 ? "ok" : "MISSED");
    if (peakReset && rssBefore >= 0 && peakAfter >= 0) {
        const double peakBytes = double(peakAfter - rssBefore) * 1024.0;
        std::printf("peak RSS delta while fetching: %.1f MiB = %.3f x cell bytes\n", peakBytes / 1048576.0,
                    peakBytes / double(cellBytes));
    } else {
        std::printf("peak RSS delta: not available on this system\n");
    }
    return 0;
}
