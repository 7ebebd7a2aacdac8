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

#include "BigTable.h"
#include "dataaccess/Connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <string>

namespace {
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

// The shared reference, timed by wall clock and CPU.
void plainLoop(const std::string &path, std::size_t &cellBytes, Best &best)
{
    sqlite3 *db = BigTable::openForReading(path);
    const Timer timer;
    cellBytes = BigTable::readEveryCell(db);
    best.take(timer);
    sqlite3_close(db);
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
    const std::string path = argc > 1 ? argv[1] : BigTable::kDefaultPath;
    BigTable::ensure(path);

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
