// Cutting a large script into statements, against the script timer's tick.
//
// The script: 10,000 inserts with quoted literals (some holding ";" or "--"),
// a comment line every 100 statements, two statements on some lines.
// Measures, best of 5 each:
//   (a) the scanner alone: comment removal, the quote test, the preparation
//       and the split;
//   (b) the whole Execute Script click in the main window: reading the
//       editor's text, the scanner, queueing and clearing the editor.
// Target: (a) well under one 250 ms tick; both are printed as a ratio to it.

#include "app/frmMainU.h"
#include "editor/EditorText.h"
#include "execution/ScriptSplitter.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {
using Clock = std::chrono::steady_clock;
constexpr double TickSeconds = 0.250;
constexpr int Statements = 10000;

QString makeScript()
{
    QString script;
    for (int i = 0; i < Statements; ++i) {
        if (i % 100 == 0)
            script += QStringLiteral("-- part %1: it's generated\r\n").arg(i / 100);
        script += QStringLiteral("insert into t (id, name, note) values (%1, 'name %1', 'a;b -- c ''%1''');").arg(i);
        // Every tenth pair shares a line.
        script += i % 10 == 0 ? QStringLiteral(" ") : QStringLiteral("\r\n");
    }
    return script;
}

// The best time of `step` in `runs` runs, each after `prepare` (not timed).
double bestOf(
    int runs, const std::function<void()> &step, const std::function<void()> &prepare = [] {})
{
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        prepare();
        const auto start = Clock::now();
        step();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    // The windows here are measured without a session journal.
    qputenv("ZEMBRIO_NO_JOURNAL", "1");
    QApplication app(argc, argv);
    const QString script = makeScript();

    qsizetype pieces = 0;
    const double scan = bestOf(5, [&] { pieces = ScriptSplitter::splitScript(script).pieces.size(); });
    if (pieces != Statements + 1) {
        std::fprintf(stderr, "unexpected piece count %lld\n", static_cast<long long>(pieces));
        return 1;
    }

    TfrmMain w;
    w.StartUpTimer->stop();
    qsizetype queued = 0;
    qsizetype before = 0;
    const double click = bestOf(
        5,
        [&] {
            w.btnRunMultipleSQLClick();
            queued = w.scriptQueue().size() - before;
        },
        [&] {
            w.ScriptTimer->stop();
            setEditorText(w.mmSQLText, script); // the user's text, before the click
            before = w.scriptQueue().size();
        });

    std::printf("script: %d statements, %lld characters, %lld pieces\n", Statements,
                static_cast<long long>(script.size()), static_cast<long long>(pieces));
    std::printf("(a) scanner:              %8.2f ms  = %.3f of one 250 ms tick\n", scan * 1e3, scan / TickSeconds);
    std::printf("(b) Execute Script click: %8.2f ms  = %.3f of one 250 ms tick (%lld queued)\n", click * 1e3,
                click / TickSeconds, static_cast<long long>(queued));
    return 0;
}
