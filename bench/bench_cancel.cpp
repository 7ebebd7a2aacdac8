// Cancel latency through the main window: a long statement runs until the
// status line shows its running text, then Esc is pressed in the editor;
// measured is the time from the key to the status line showing the error.
// Ten runs each against the embedded SQLite database (a recursive count)
// and against PostgreSQL through ODBC (pg_sleep); prints the median and the
// range. Reference, measured in the same run: the data-access layer alone,
// a session that runs the statement on a thread of its own and is
// cancelled from the main thread, timed from cancel() to the error.
//
// Last, a stand-in driver that ignores the cancel (the tests' fault driver,
// hanging in its execution call): the first Esc goes unanswered, the status
// offers to drop the connection, and the second Esc ends the driver's host;
// measured is the time from that second key to the status line saying the
// connection was dropped (target under 100 ms).
//
// Usage:
//   bench_cancel                   start a throwaway server with tests/pg/pg-start
//   bench_cancel --setup DIR       use (or create) a pg-start folder DIR
//   bench_cancel --sqlite-only     no PostgreSQL
#include "ServerSetup.h"

#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "dataaccess/Session.h"
#include "editor/EditorText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {
constexpr int kRuns = 10;

bool isRunningText(const QString &text)
{
    return text.endsWith(QLatin1String("(Esc cancels)"));
}

// Presses Esc in the editor once the status line has been painted with the
// running text; notes when the key went in and when the status line first
// showed a text that `isError` accepts.
class EscTimer : public QObject
{
public:
    EscTimer(TfrmMain *w, std::function<bool(const QString &)> isError) : w(w), isError(std::move(isError))
    {
        w->StatusBar->installEventFilter(this);
        connect(w->StatusBar, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (pressedAt >= 0 && errorAt < 0 && this->isError(text))
                errorAt = clock.nsecsElapsed();
        });
    }

    // Milliseconds from Esc to the error, or -1 when the run ended otherwise.
    double run(const QString &sql)
    {
        pressedAt = errorAt = -1;
        queued = false;
        setEditorText(w->mmSQLText, sql);
        clock.start();
        w->click(w->btRunSQL);
        if (pressedAt < 0 || errorAt < 0)
            return -1;
        return double(errorAt - pressedAt) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !queued && isRunningText(w->StatusBar->text())) {
            queued = true;
            QMetaObject::invokeMethod(
                this, [this] { press(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void press()
    {
        pressedAt = clock.nsecsElapsed();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w->mmSQLText, &down);
        QApplication::sendEvent(w->mmSQLText, &up);
    }

    TfrmMain *w;
    std::function<bool(const QString &)> isError;
    QElapsedTimer clock;
    qint64 pressedAt = -1, errorAt = -1;
    bool queued = false;
};

void connectWindow(TfrmMain &w, const ConnectionParams &p)
{
    w.ADOConnection1->setConnectionString(
        QStringLiteral(
            "Provider=MSDAORA.1;Persist Security Info=False;User ID=\"%1\";Password=\"%2\";Data Source=\"%3\"")
            .arg(p.userId, QString(p.password).replace(QLatin1Char('"'), QStringLiteral("\"\"")), p.dataSource));
    w.ADOConnection1->setConnected(true);
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
}

// Milliseconds from cancel() to the error of the statement, with no window
// in between: median of kRuns.
double directCancel(const ConnectionParams &params, const QString &sql)
{
    std::unique_ptr<Session> session = openSession(params);
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        session->beginStatement();
        std::atomic<qint64> failedAt{-1};
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            try {
                session->execute(sql);
            } catch (const std::exception &) {
                failedAt = clock.nsecsElapsed();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // as long as the window waits quietly
        const qint64 cancelAt = clock.nsecsElapsed();
        session->cancel();
        worker.join();
        if (failedAt < 0)
            return -1;
        ms.push_back(double(failedAt - cancelAt) / 1e6);
    }
    return median(ms);
}

// Runs kRuns cancels and prints their median and range; false on a failure.
bool measure(TfrmMain &w, const char *name, const ConnectionParams &params, const QString &sql,
             std::function<bool(const QString &)> isError)
{
    const double reference = directCancel(params, sql);
    if (reference < 0) {
        std::fprintf(stderr, "%s: the statement was not cancelled\n", name);
        return false;
    }
    EscTimer esc(&w, std::move(isError));
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const double t = esc.run(sql);
        if (t < 0) {
            std::fprintf(stderr, "%s: run %d was not cancelled (status \"%s\")\n", name, i + 1,
                         qPrintable(w.StatusBar->text()));
            return false;
        }
        ms.push_back(t);
    }
    const double m = median(ms);
    std::printf("%-10s Esc to error in the status line: median %.2f ms of %d (min %.2f, max %.2f)\n", name, m, kRuns,
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::printf("%-10s reference, cancel() to error without the window: median %.2f ms; ratio %.2f\n", name, reference,
                m / reference);
    return true;
}

// The second Esc against a driver that ignores the cancel: milliseconds
// from the key to the status line saying the connection was dropped.
class SecondEsc : public QObject
{
public:
    explicit SecondEsc(TfrmMain *w) : w(w)
    {
        w->StatusBar->installEventFilter(this);
        connect(w->StatusBar, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (secondAt >= 0 && droppedAt < 0 && text.contains(QLatin1String("connection was dropped")))
                droppedAt = clock.nsecsElapsed();
        });
    }
    double run()
    {
        first = second = false;
        secondAt = droppedAt = -1;
        setEditorText(w->mmSQLText, QStringLiteral("fault hang execute"));
        clock.start();
        w->click(w->btRunSQL);
        return secondAt < 0 || droppedAt < 0 ? -1 : double(droppedAt - secondAt) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QString text = w->StatusBar->text();
        if (!first && isRunningText(text) && !text.startsWith(QLatin1String("The server"))) {
            first = true;
            QMetaObject::invokeMethod(
                this, [this] { press(); }, Qt::QueuedConnection);
        } else if (!second && text.startsWith(QLatin1String("The server does not answer the cancel"))) {
            second = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    secondAt = clock.nsecsElapsed();
                    press();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void press()
    {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w->mmSQLText, &down);
        QApplication::sendEvent(w->mmSQLText, &up);
    }
    TfrmMain *w;
    QElapsedTimer clock;
    qint64 secondAt = -1, droppedAt = -1;
    bool first = false, second = false;
};

bool measureIgnoredCancel()
{
    QTemporaryDir ini;
    QFile inst(ini.filePath(QStringLiteral("odbcinst.ini")));
    QFile dsn(ini.filePath(QStringLiteral("odbc.ini")));
    if (!inst.open(QIODevice::WriteOnly) || !dsn.open(QIODevice::WriteOnly))
        return false;
    inst.write("[Zembrio Fault]\nDriver=" ZEMBRIO_CRASH_DRIVER "\n");
    dsn.write("[zembrio_fault]\nDriver=Zembrio Fault\n");
    inst.close();
    dsn.close();
    qputenv("ODBCSYSINI", QFile::encodeName(ini.path()));
    qputenv("ODBCINI", QFile::encodeName(dsn.fileName()));
    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    ConnectionParams fault;
    fault.dataSource = QStringLiteral("zembrio_fault");
    fault.userId = QStringLiteral("scott");
    SecondEsc esc(&w);
    std::vector<double> ms;
    constexpr int kIgnoredRuns = 4; // each waits 5 s for the offer
    for (int i = 0; i < kIgnoredRuns; ++i) {
        connectWindow(w, fault);
        const double t = esc.run();
        if (t < 0) {
            std::fprintf(stderr, "ignored cancel: run %d was not dropped (status \"%s\")\n", i + 1,
                         qPrintable(w.StatusBar->text()));
            return false;
        }
        ms.push_back(t);
    }
    std::printf("%-10s second Esc to \"connection was dropped\": median %.2f ms of %d (max %.2f); target < 100 ms\n",
                "Ignored", median(ms), kIgnoredRuns, *std::max_element(ms.begin(), ms.end()));
    w.close();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows here are measured without a session journal.
    qputenv("ZEMBRIO_NO_JOURNAL", "1");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool sqliteOnly = args.contains(QLatin1String("--sqlite-only"));
    QString setupDir;
    if (const qsizetype i = args.indexOf(QLatin1String("--setup")); i >= 0 && i + 1 < args.size())
        setupDir = args[i + 1];

    int status = 0;
    QTemporaryDir dbDir;
    {
        TfrmMain w;
        w.StartUpTimer->stop();
        w.show();
        ConnectionParams sqlite;
        // The sqlite: form creates the file; a bare .db name must exist.
        sqlite.dataSource = QStringLiteral("sqlite:") + dbDir.filePath(QStringLiteral("cancel.db"));
        connectWindow(w, sqlite);
        const QString count = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c "
                                             "where x < 100000000) select count(*) from c");
        if (!measure(w, "SQLite", sqlite, count, [](const QString &t) { return t == QLatin1String("interrupted"); }))
            status = 1;
        w.close();
    }
    if (sqliteOnly)
        return status;

    ServerSetup pg;
    if (!pg.start(setupDir))
        return 1;
    {
        TfrmMain w;
        w.StartUpTimer->stop();
        w.show();
        try {
            ConnectionParams postgres;
            postgres.dataSource = QStringLiteral("zembrio_pg");
            postgres.userId = QStringLiteral("zembrio");
            postgres.password = pg.read(QStringLiteral("password"));
            connectWindow(w, postgres);
            if (!measure(w, "PostgreSQL", postgres, QStringLiteral("select pg_sleep(30)"),
                         [](const QString &t) { return !isRunningText(t) && t.contains(QLatin1String("cancel")); }))
                status = 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "PostgreSQL: %s\n", e.what());
            status = 1;
        }
        w.close();
    }
    pg.stop();
    if (!measureIgnoredCancel())
        status = 1;
    return status;
}
