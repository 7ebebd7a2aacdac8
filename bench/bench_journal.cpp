// What the session journal costs the GUI thread.
//
// Measures in the same run:
//   (a) 1,000 keystrokes into a 1 MB editor text, each until the event
//       loop is idle again (so the journal's once-a-second snapshot falls
//       into some of them), with the journal and without: median and worst.
//       Target: the journal adds no more than 1 ms to either. Then the
//       journal's own part alone: the snapshot of the 1 MB text.
//   (b) Execute SQL clicked on a small query until the grid has painted its
//       first rows, with the journal (whose record is written before the
//       statement goes out) and without: median of 60 each, interleaved.
//       Target: no more than 2 ms added. Also the journal write of a run
//       alone, with a history of 1,000 commands.
//   (c) A 50 MB text: the longest the window's thread spends in a journal
//       call (the hand-over of the edits with its look at the
//       journal's state) over 60 s of typing at ten keys a second, and in
//       such calls and a run's record while the journal writes the whole
//       text; and the bytes the journal writes for that minute.
//       Targets: at most 2 ms and at most 100 MB.
//   (d) How far the journal's file runs behind typing, as a kill would
//       find it, for a 1 MB text (the reference) and a 50 MB one, ending
//       in a Ctrl+S of the file. Target: at most a second for 50 MB.
//
// Usage: bench_journal [seconds of typing in (c), 60 by default]

#include "WindowBench.h"
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"
#include "journal/SessionJournal.h"
#include "grid/DBGrid.h"
#include "grid/ResultModel.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sqlite3.h>

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double median = 0, worst = 0;
};

Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

std::unique_ptr<TfrmMain> makeWindow(bool journal)
{
    qputenv("ZEMBRIO_NO_JOURNAL", journal ? "0" : "1");
    auto w = std::make_unique<TfrmMain>();
    w->StartUpTimer->stop();
    w->show();
    while (!w->mmSQLText->isVisible())
        QApplication::processEvents();
    if (journal != (w->sessionJournal() != nullptr)) {
        std::fprintf(stderr, "the journal could not be opened\n");
        std::exit(1);
    }
    return w;
}

QString text(qsizetype bytes)
{
    QString line = QStringLiteral("-- a line of a large script, as long as many lines are, more or less\r\n");
    QString out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes)
        out += line;
    return out;
}

QString megabyte()
{
    QString text;
    while (text.size() < (1 << 20))
        text += QStringLiteral("-- a line of a large script, as long as many lines are, more or less\r\n");
    return text;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Keystroke {
    double wall, cpu;
};

// One keystroke at the end of the text, timed from the key press until the
// event loop has nothing left to do: wall-clock time and the GUI thread's
// CPU time (which other processes on a shared machine do not inflate).
Keystroke keystroke(TfrmMain &w)
{
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(w.mmSQLText, &press);
    QApplication::sendEvent(w.mmSQLText, &release);
    QApplication::processEvents();
    return {msSince(start), threadCpuMs() - cpu};
}

void prepareTyping(TfrmMain &w)
{
    setEditorText(w.mmSQLText, megabyte());
    moveCaretToEnd(w.mmSQLText);
    w.mmSQLText->setFocus();
    QApplication::processEvents();
}

double clickToRows(TfrmMain &w, PaintWatch &watch)
{
    w.ADODataSet1->close();
    QApplication::processEvents();
    setEditorText(w.mmSQLText, QStringLiteral("select * from small"));
    watch.painted = false;
    const auto start = Clock::now();
    w.click(w.btRunSQL);
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return msSince(start);
}
} // namespace

// Waits for the event loop for `ms`, timers included. The loop gets its
// turn even when the typing runs behind its schedule, as it does between
// two keys of a real user.
void spin(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (Clock::now() < end);
}

void typeKey(TfrmMain &w, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w.mmSQLText, &press);
    QApplication::sendEvent(w.mmSQLText, &release);
}

// (c): a 50 MB text typed into for `seconds`.
void largeText(int seconds)
{
    std::printf("(c) a 50 MB text: %d s of typing at ten keys a second in its middle\n", seconds);
    auto w = makeWindow(true);
    SessionJournal *journal = w->sessionJournal();
    double longest = 0, longestCpu = 0;
    auto timed = [&](auto call) {
        const auto start = Clock::now();
        const double cpu = threadCpuMs();
        call();
        longest = std::max(longest, msSince(start));
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
    };
    const QString command = QStringLiteral("select count(*) from emp");

    // The text arrives as one edit, which the journal writes as a new file;
    // meanwhile the window goes on handing over edits and writing runs.
    setEditorText(w->mmSQLText, text(50 << 20));
    w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(25 << 20));
    w->mmSQLText->setFocus();
    const auto loaded = Clock::now();
    timed([&] { w->journalText(); });
    int callsDuringWrite = 0;
    for (int i = 0; i < 400 && (i < 20 || journal->writing()); ++i) {
        typeKey(*w, Qt::Key_X, QStringLiteral("x"));
        const bool run = i % 60 == 30;
        if (run)
            timed([&] { journal->noteRun(command); });
        else
            timed([&] { w->journalText(); });
        ++callsDuringWrite;
        // As the window does when a run's text is not the editor's: the
        // edits that follow go from the editor's text (not a journal wait:
        // a copy of the text).
        if (run)
            journal->startText(editorBytes(w->mmSQLText));
        spin(10);
    }
    journal->flush();
    std::printf("    while the journal writes the whole text afresh: longest journal call %.3f ms, CPU %.3f ms (%d "
                "calls, %lds after the text went in)\n",
                longest, longestCpu, callsDuringWrite, long(msSince(loaded) / 1000));

    const qint64 before = journal->bytesWritten();
    const double writeLongest = longest, writeLongestCpu = longestCpu;
    longest = longestCpu = 0;
    std::vector<double> waits;
    int calls = 0;
    const auto begin = Clock::now();
    for (int second = 0; second < seconds; ++second) {
        for (int k = 0; k < 10; ++k) {
            if (k == 9)
                typeKey(*w, Qt::Key_Return, QStringLiteral("\r"));
            else if (k == 5)
                typeKey(*w, Qt::Key_Backspace, QString());
            else
                typeKey(*w, Qt::Key_A + (second + k) % 26, QString(QChar(u'a' + (second + k) % 26)));
            spin(std::max(0, int(100 * (second * 10 + k + 1) - msSince(begin))));
        }
        const auto start = Clock::now();
        timed([&] { w->journalText(); });
        waits.push_back(msSince(start));
        ++calls;
    }
    journal->flush();
    const Figures typing = figures(waits);
    const double typingLongestCpu = longestCpu;
    longest = std::max(longest, writeLongest);
    longestCpu = std::max(longestCpu, writeLongestCpu);
    const double megabytes = double(journal->bytesWritten() - before) / double(1 << 20) * 60.0 / seconds;
    std::printf("    while typing: journal call median %.3f ms, longest %.3f ms, CPU longest %.3f ms (%d calls)\n",
                typing.median, typing.worst, typingLongestCpu, calls);
    std::printf("journal wait on the window's thread, 50 MB text: %.3f ms (target <= 2 ms; the most CPU time the "
                "window's thread spent in one such call: %.3f ms)\n",
                longest, longestCpu);
    std::printf("journal bytes written per minute of typing, 50 MB text: %.3f MB (target <= 100 MB; a whole "
                "snapshot a second would write %.0f MB)\n",
                megabytes, 60.0 * 50);
    w->close();
}

// (d): how far the file runs behind the typing in a 50 MB text, as a kill
// at any moment would find it: a thread of its own reads the journal's file
// every 100 ms (the window's thread is never held up by it) and finds the
// oldest keystroke not in it. Typing through the event loop, with the
// window's own hand-over, and then a Ctrl+S of the whole file 1.5 s after
// a keystroke, during which a kill must find that keystroke in the journal.
// The same with a 1 MB text is the reference. Returns the worst.
double behindTheTyping(int seconds, int megabytes)
{
    std::printf("(d) a %d MB text: how far the journal's file runs behind %d s of typing, read every 100 ms\n",
                megabytes, seconds);
    auto w = makeWindow(true);
    SessionJournal *journal = w->sessionJournal();
    setEditorText(w->mmSQLText, text(qsizetype(megabytes) << 20));
    w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(megabytes) << 19);
    w->mmSQLText->setFocus();
    QApplication::processEvents();
    const QString path = journal->path();

    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, qint64>> typed; // each keystroke and the text's length after it
    std::vector<double> behind;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto at = Clock::now();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            qint64 held = -1;
            try {
                held = Journal::parse(f.readAll()).state.text.size();
            } catch (const Journal::Damaged &) {}
            std::lock_guard lock(mutex);
            // What a kill now would lose: the typing since the oldest
            // keystroke the file does not hold, as it stood at the read.
            double lost = 0;
            for (const auto &[when, length] : typed)
                if (when < at && length > held) {
                    lost = std::chrono::duration<double, std::milli>(at - when).count();
                    break;
                }
            behind.push_back(lost);
        }
    });
    auto key = [&](Qt::Key k, const QString &t) {
        typeKey(*w, k, t);
        std::lock_guard lock(mutex);
        typed.emplace_back(Clock::now(), qint64(w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
    };
    QTemporaryDir files;
    const QString saved = files.filePath(QStringLiteral("large.sql"));
    const auto begin = Clock::now();
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        key(Qt::Key_A, QStringLiteral("a"));
        spin(std::max(0, int(100 * (tenth + 1) - msSince(begin))));
    }
    spin(1500);
    // The save: the window's thread writes 50 MB, the reader goes on.
    double saveMs = 0;
    {
        const auto s = Clock::now();
        w->SaveSqlDlg->selectFile(saved);
        QTimer::singleShot(0, [&] {
            w->SaveSqlDlg->selectFile(saved);
            static_cast<QDialog *>(w->SaveSqlDlg.operator->())->accept();
        });
        w->mmSQLTextSaveAs();
        saveMs = msSince(s);
    }
    spin(300);
    stop = true;
    reader.join();
    if (qEnvironmentVariableIsSet("ZEMBRIO_BENCH_SERIES"))
        for (double b : behind)
            std::printf("%.0f ", b);
    std::vector<double> all = behind;
    const Figures f = figures(all);
    std::printf("    %zu reads; the save of the file took %.0f ms\n", behind.size(), saveMs);
    std::printf("    behind the typing, %d MB text: median %.0f ms, worst %.0f ms\n", megabytes, f.median, f.worst);
    w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    w->close();
    return f.worst;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured, into a file too
    // A state folder of our own: nothing of the user's journals is touched.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());

    largeText(argc > 1 ? std::max(1, std::atoi(argv[1])) : 60);
    {
        const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
        const double reference = behindTheTyping(std::min(seconds, 10), 1);
        const double large = behindTheTyping(seconds, 50);
        std::printf("journal behind the typing, 50 MB text: worst %.0f ms (target <= 1000 ms); 1 MB text: worst %.0f "
                    "ms; ratio %.2f\n",
                    large, reference, large / std::max(reference, 1.0));
    }

    std::printf("(a) 1,000 keystrokes into a 1 MB text each, with and without the journal in turn,\n"
                "    each until the event loop is idle (wall clock; GUI thread CPU)\n");
    {
        auto plain = makeWindow(false);
        auto journalled = makeWindow(true);
        prepareTyping(*plain);
        prepareTyping(*journalled);
        std::vector<double> offWall, offCpu, onWall, onCpu;
        for (int i = 0; i < 1000; ++i) {
            const Keystroke a = keystroke(*plain);
            const Keystroke b = keystroke(*journalled);
            offWall.push_back(a.wall);
            offCpu.push_back(a.cpu);
            onWall.push_back(b.wall);
            onCpu.push_back(b.cpu);
        }
        const Figures ow = figures(offWall), oc = figures(offCpu), nw = figures(onWall), nc = figures(onCpu);
        std::printf("    without journal: median %.3f ms, worst %.3f ms; CPU median %.3f ms, worst %.3f ms\n",
                    ow.median, ow.worst, oc.median, oc.worst);
        std::printf("    with journal:    median %.3f ms, worst %.3f ms; CPU median %.3f ms, worst %.3f ms\n",
                    nw.median, nw.worst, nc.median, nc.worst);
        std::printf("    journal adds:    median %+.3f ms, worst %+.3f ms; CPU median %+.3f ms, worst %+.3f ms "
                    "(target <= 1 ms)\n",
                    nw.median - ow.median, nw.worst - ow.worst, nc.median - oc.median, nc.worst - oc.worst);
        plain->close();
        journalled->close();
    }
    // The journal's own work on the GUI thread, apart from the editor's:
    // per keystroke a look at its timer; once a second the snapshot, a copy
    // of the document's bytes handed to the journal's thread.
    {
        auto w = makeWindow(true);
        setEditorText(w->mmSQLText, megabyte());
        std::vector<double> times, cpus;
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            const double cpu = threadCpuMs();
            w->sessionJournal()->noteText(editorBytes(w->mmSQLText));
            cpus.push_back(threadCpuMs() - cpu);
            times.push_back(msSince(start));
        }
        const Figures snap = figures(times), snapCpu = figures(cpus);
        std::printf("    the snapshot of the 1 MB text (once a second while typing): median %.3f ms, worst %.3f ms; "
                    "CPU median %.3f ms, worst %.3f ms\n",
                    snap.median, snap.worst, snapCpu.median, snapCpu.worst);
        w->close();
    }

    const QString db = state.filePath(QStringLiteral("small.db"));
    sqlite3 *h = nullptr;
    sqlite3_open(db.toUtf8().constData(), &h);
    sqlite3_exec(h,
                 "create table small(id integer, name text, note text);"
                 "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) "
                 "insert into small select x, 'name ' || x, 'a note of some length for row ' || x from c;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);

    std::printf("(b) Execute SQL to the first painted rows, select * from small (100 rows)\n");
    auto plain = makeWindow(false);
    auto journalled = makeWindow(true);
    connectWindow(*plain, db);
    connectWindow(*journalled, db);
    PaintWatch plainWatch(plain->Grid), journalWatch(journalled->Grid);
    std::vector<double> plainTimes, journalTimes;
    for (int i = 0; i < 60; ++i) {
        // Each goes first in every other round.
        if (i % 2) {
            plainTimes.push_back(clickToRows(*plain, plainWatch));
            journalTimes.push_back(clickToRows(*journalled, journalWatch));
        } else {
            journalTimes.push_back(clickToRows(*journalled, journalWatch));
            plainTimes.push_back(clickToRows(*plain, plainWatch));
        }
    }
    const Figures p = figures(plainTimes), j = figures(journalTimes);
    std::printf("    without journal: median %.3f ms, worst %.3f ms\n", p.median, p.worst);
    std::printf("    with journal:    median %.3f ms, worst %.3f ms\n", j.median, j.worst);
    std::printf("    journal adds:    median %+.3f ms (target <= 2 ms); ratio %.2f\n", j.median - p.median,
                j.median / p.median);

    // The write itself, with a long history already in the file.
    SessionJournal *journal = journalled->sessionJournal();
    const QString command = QStringLiteral("select * from emp where ename like 'S%' and deptno = 20 -- ")
                                .leftJustified(1000, QLatin1Char('x'));
    std::vector<double> writes, writeCpus;
    for (int i = 0; i < 1000; ++i) {
        const auto start = Clock::now();
        const double cpu = threadCpuMs();
        journal->noteRun(command);
        writeCpus.push_back(threadCpuMs() - cpu);
        writes.push_back(msSince(start));
    }
    const Figures wr = figures(writes), wc = figures(writeCpus);
    std::printf("    the run's journal write alone (1 KB command, up to 1,000 in the history): median %.3f ms, "
                "worst %.3f ms; CPU median %.3f ms, worst %.3f ms\n",
                wr.median, wr.worst, wc.median, wc.worst);
    plain->close();
    journalled->close();
    return 0;
}
