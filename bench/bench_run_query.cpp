// The whole run of a large query through the main window.
//
// Measures in the same run, best of 5 each:
//   (a) the plain sqlite3_step loop over table big (1,000,000 rows), reading
//       every column as text;
//   (b) "select * from big" in the editor, Execute SQL clicked in code, until
//       the grid has painted its first rows;
//   (c) the same with the statement run on the GUI thread itself, as the
//       window did before statements moved to a worker thread.
// Targets: (b) / (a) <= 1.4; (b) / (c) <= 1.05. Then moving to the last
// record and back, each until painted, which must take a few milliseconds.
//
// Usage: bench_run_query [database file]   (default /tmp/zembrio_bench_big.db)

#include "BigTable.h"
#include "WindowBench.h"

#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"
#include "grid/DBGrid.h"
#include "grid/ResultModel.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <ctime>
#include <functional>

namespace {
using Clock = std::chrono::steady_clock;
// Best of this many runs each: the worker-thread cost is a few per cent at
// most, well inside the noise of a single run on a shared machine.
constexpr int kRounds = 5;

// Runs `step`, then the event loop until the viewport has painted rows;
// the seconds from the start of `step` to the end of that paint.
double untilPainted(PaintWatch &watch, const std::function<void()> &step)
{
    watch.painted = false;
    const auto start = Clock::now();
    step();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return BigTable::seconds(start);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Measured without the session journal; bench_journal measures its cost.
    qputenv("ZEMBRIO_NO_JOURNAL", "1");
    QApplication app(argc, argv);
    const std::string path = argc > 1 ? argv[1] : BigTable::kDefaultPath;
    BigTable::ensure(path);

    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    while (!w.Grid->viewport()->isVisible())
        QApplication::processEvents();
    connectWindow(w, QString::fromStdString(path));
    PaintWatch watch(w.Grid);

    // The window runs statements on a worker thread; without its hook the
    // connection runs them inline.
    const auto workerThread = w.ADOConnection1->waitForRun;
    auto clickToRows = [&](bool inlineRun, double &clickTime) {
        w.ADOConnection1->waitForRun = inlineRun ? nullptr : workerThread;
        // Start from an empty grid, so releasing the last result is not timed.
        w.ADODataSet1->close();
        QApplication::processEvents();
        setEditorText(w.mmSQLText, QStringLiteral("select * from big"));
        return untilPainted(watch, [&] {
            const auto start = Clock::now();
            w.click(w.btRunSQL);
            clickTime = BigTable::seconds(start);
        });
    };

    // CPU time as well: on a shared machine the wall time also holds other
    // processes' work.
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    double plainBest = 1e9, runBest = 1e9, clickBest = 1e9, inlineBest = 1e9, runCpu = 1e9, inlineCpu = 1e9;
    std::size_t cellBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Interleaved, so that a busy moment on the machine hits each alike.
        plainBest = std::min(plainBest, BigTable::plainLoop(path, cellBytes));
        double clickTime = 0, inlineClick = 0;
        auto worker = [&] {
            const double cpu = cpuNow();
            runBest = std::min(runBest, clickToRows(false, clickTime));
            runCpu = std::min(runCpu, cpuNow() - cpu);
            clickBest = std::min(clickBest, clickTime);
        };
        auto inlined = [&] {
            const double cpu = cpuNow();
            inlineBest = std::min(inlineBest, clickToRows(true, inlineClick));
            inlineCpu = std::min(inlineCpu, cpuNow() - cpu);
        };
        // Each goes first in every other round.
        if (round % 2 == 0) {
            worker();
            inlined();
        } else {
            inlined();
            worker();
        }
    }
    w.ADOConnection1->waitForRun = workerThread;
    const int rows = w.Grid->resultModel()->rowCount();
    if (rows != BigTable::kRows
        || w.StatusBar->text() != QStringLiteral("Command was carried out. RecordSet was returned.")) {
        std::fprintf(stderr, "run failed: %d rows, status \"%s\"\n", rows, qPrintable(w.StatusBar->text()));
        return 1;
    }

    // To the last record and back, as Ctrl+End and Ctrl+Home do.
    DBGrid *grid = w.Grid;
    ResultModel *model = grid->resultModel();
    double toEnd = 1e9, toStart = 1e9;
    for (int round = 0; round < 3; ++round) {
        toEnd = std::min(toEnd, untilPainted(watch, [&] {
                             grid->setCurrentIndex(model->index(rows - 1, 0));
                             grid->scrollTo(grid->currentIndex());
                         }));
        toStart = std::min(toStart, untilPainted(watch, [&] {
                               grid->setCurrentIndex(model->index(0, 0));
                               grid->scrollTo(grid->currentIndex());
                           }));
    }
    const bool atStart = w.ADODataSet1->recNo() == 0;

    const double ratio = runBest / plainBest;
    std::printf("rows:                                 %d\n", rows);
    std::printf("(a) plain sqlite3_step loop:          %.3f s (best of %d)\n", plainBest, kRounds);
    std::printf("(b) click to first rows painted:      %.3f s (best of %d)\n", runBest, kRounds);
    std::printf("    of which the click handler:       %.3f s\n", clickBest);
    std::printf("time ratio (b)/(a):                   %.3f  (target <= 1.4) %s\n", ratio,
                ratio <= 1.4 ? "ok" : "MISSED");
    const double threadCost = runBest / inlineBest;
    std::printf("(c) the same, statement run inline:   %.3f s (best of %d)\n", inlineBest, kRounds);
    std::printf("worker thread cost (b)/(c):           %.3f  (target <= 1.05) %s\n", threadCost,
                threadCost <= 1.05 ? "ok" : "MISSED");
    std::printf("    CPU time (b) %.3f s, (c) %.3f s:   %.3f\n", runCpu, inlineCpu, runCpu / inlineCpu);
    std::printf("to the last record, painted:          %.1f ms\n", toEnd * 1000);
    std::printf("back to the first record, painted:    %.1f ms%s\n", toStart * 1000,
                atStart ? "" : "  (dataset did not follow!)");
    return 0;
}
