// Save Result As on a large result.
//
// On table big (1,000,000 rows, six columns) measures in the same run, best
// of 3 each:
//   (r) the reference: the sqlite3 shell writing the same query as CSV from
//       the same file, sqlite3 -csv big.db "select * from big" > out.csv;
//   (s) the result shown in the grid saved as CSV the way the window saves
//       it (temporary file renamed over the target, the event loop turning
//       between parts), until the file is in place;
// and the peak memory growth of the process while (s) runs.
// Targets: s/r <= 0.5; peak growth <= 16 MiB, whatever the result's size.
// It also checks that both files hold the same rows (ours has a title line
// first and ends its lines with CR LF).
//
// Usage: bench_save_result [database file]   (default /tmp/zembrio_bench_big.db)

#include "BigTable.h"

#include "dataaccess/Connection.h"
#include "grid/DBGrid.h"
#include "grid/GridResultText.h"
#include "grid/ResultSaveWait.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

namespace {
// A line of /proc/self/status, in KiB.
long statusKiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Starts a new peak: VmHWM becomes the current resident size.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

double referenceSave(const std::string &db, const QString &out)
{
    QProcess shell;
    shell.setStandardOutputFile(out);
    const auto start = std::chrono::steady_clock::now();
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-csv"), QString::fromStdString(db), QStringLiteral("select * from big")});
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
        std::exit(1);
    }
    return BigTable::seconds(start);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string path = argc > 1 ? argv[1] : BigTable::kDefaultPath;
    BigTable::ensure(path);

    Connection conn;
    conn.setConnectionString(QStringLiteral("Provider=MSDAORA.1;Data Source=") + QString::fromStdString(path));
    conn.open();
    DataSet ds;
    DataSource src;
    src.setDataSet(&ds);
    QWidget window;
    auto *grid = new DBGrid(&window);
    auto *status = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(status);
    grid->setDataSource(&src);
    window.resize(800, 600);
    window.show();
    ds.setRecordset(RecordsetHandle(conn.execute(QStringLiteral("select * from big"))));
    grid->viewport()->grab();

    QTemporaryDir dir(QStringLiteral("/tmp/zembrio_bench_save-XXXXXX"));
    const QString ours = dir.filePath(QStringLiteral("ours.csv"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.csv"));

    double ref = 1e300, save = 1e300;
    long growthKiB = 0;
    bool peakKnown = true;
    for (int round = 0; round < 3; ++round) {
        QFile::remove(theirs);
        ref = std::min(ref, referenceSave(path, theirs));

        QFile::remove(ours);
        std::optional<ResultTextWriter> writer = gridResultWriter(grid, TextFormat::Csv);
        peakKnown = resetPeak() && peakKnown;
        const long before = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        if (!saveWithProgress(&window, status, ours, *writer)) {
            std::fprintf(stderr, "save cancelled\n");
            return 1;
        }
        save = std::min(save, BigTable::seconds(start));
        growthKiB = std::max(growthKiB, statusKiB("VmHWM") - before);
    }

    QFile a(ours), b(theirs);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const QByteArray titles = a.readLine();
    // The shell ends its lines with LF alone here.
    const QByteArray ourRows = a.readAll().replace("\r\n", "\n");
    const QByteArray theirRows = b.readAll();
    const double mb = double(QFileInfo(ours).size()) / 1e6;

    std::printf("bench_save_result: select * from big (%d rows) as CSV\n", BigTable::kRows);
    std::printf("  (r) sqlite3 -csv > file      %8.1f ms  %7.1f MB/s  (%.1f MB)\n", ref * 1000.0,
                double(QFileInfo(theirs).size()) / 1e6 / ref, double(QFileInfo(theirs).size()) / 1e6);
    std::printf("  (s) Save Result As, CSV      %8.1f ms  %7.1f MB/s  (%.1f MB)\n", save * 1000.0, mb / save, mb);
    std::printf("  ratio s/r                    %8.2f   (target <= 0.50)\n", save / ref);
    if (peakKnown)
        std::printf("  peak memory growth (s)       %8.1f MiB (target <= 16)\n", double(growthKiB) / 1024.0);
    else
        std::printf("  peak memory growth (s)       unknown: /proc/self/clear_refs is not writable here\n");
    std::printf("  same rows as sqlite3          %s (title line: %s)\n", ourRows == theirRows ? "yes" : "NO",
                titles.trimmed().constData());
    return ourRows == theirRows ? 0 : 1;
}
