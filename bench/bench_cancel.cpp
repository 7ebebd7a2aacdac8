// Cancel latency through the main window: a long statement runs until the
// status line shows its running text, then Esc is pressed in the editor;
// measured is the time from the key to the status line showing the error.
// Ten runs each against the embedded SQLite database (a recursive count)
// and against PostgreSQL through ODBC (pg_sleep); prints the median and the
// range. Reference, measured alike on the same connection: the median time
// from clicking Execute SQL on "select 1" to its status text.
//
// Usage:
//   bench_cancel                   start a throwaway server with tests/pg/pg-start
//   bench_cancel --setup DIR       use (or create) a pg-start folder DIR
//   bench_cancel --sqlite-only     no PostgreSQL
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kRuns = 10;

QString scriptDir()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../tests/pg"));
}

bool runScript(const QString &name, const QString &dir)
{
    return QProcess::execute(QStringLiteral("bash"), {scriptDir() + QLatin1Char('/') + name, dir}) == 0;
}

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
            QMetaObject::invokeMethod(this, [this] { press(); }, Qt::QueuedConnection);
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

void connectWindow(TfrmMain &w, const QString &user, const QString &password, const QString &source)
{
    w.ADOConnection1->setConnectionString(
        QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=\"%1\";Password=\"%2\";Data Source=\"%3\"")
            .arg(user, QString(password).replace(QLatin1Char('"'), QStringLiteral("\"\"")), source));
    w.ADOConnection1->setConnected(true);
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
}

// Milliseconds from the click on Execute SQL to the status text of a
// trivial query, median of kRuns.
double quickRun(TfrmMain &w)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        setEditorText(w.mmSQLText, QStringLiteral("select 1"));
        QElapsedTimer clock;
        clock.start();
        w.click(w.btRunSQL);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

// Runs kRuns cancels and prints their median and range; false on a failure.
bool measure(TfrmMain &w, const char *name, const QString &sql, std::function<bool(const QString &)> isError)
{
    const double reference = quickRun(w);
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
    std::printf("%-10s Esc to error in the status line: median %.2f ms of %d (min %.2f, max %.2f)\n", name, m,
                kRuns, *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::printf("%-10s reference, click to status of \"select 1\": median %.2f ms; ratio %.2f\n", name,
                reference, m / reference);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool sqliteOnly = args.contains(QLatin1String("--sqlite-only"));
    QString setupDir;
    if (const qsizetype i = args.indexOf(QLatin1String("--setup")); i >= 0 && i + 1 < args.size())
        setupDir = QFileInfo(args[i + 1]).absoluteFilePath();

    int status = 0;
    QTemporaryDir dbDir;
    {
        TfrmMain w;
        w.StartUpTimer->stop();
        w.show();
        connectWindow(w, {}, {}, dbDir.filePath(QStringLiteral("cancel.db")));
        const QString count = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c "
                                             "where x < 100000000) select count(*) from c");
        if (!measure(w, "SQLite", count, [](const QString &t) { return t == QLatin1String("interrupted"); }))
            status = 1;
        w.close();
    }
    if (sqliteOnly)
        return status;

    std::unique_ptr<QTemporaryDir> tmp;
    bool stopAfter = false;
    if (setupDir.isEmpty()) {
        tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zembrio-bench-XXXXXX"));
        tmp->setAutoRemove(false); // pg-stop removes it
        setupDir = tmp->path();
    }
    if (!QFileInfo::exists(setupDir + QStringLiteral("/odbc.ini"))) {
        if (!runScript(QStringLiteral("pg-start"), setupDir)) {
            std::fprintf(stderr, "pg-start failed\n");
            return 1;
        }
        stopAfter = bool(tmp);
    }
    qputenv("ODBCSYSINI", QFile::encodeName(setupDir));
    qputenv("ODBCINI", QFile::encodeName(setupDir + QStringLiteral("/odbc.ini")));
    QFile passwordFile(setupDir + QStringLiteral("/password"));
    passwordFile.open(QIODevice::ReadOnly);
    {
        TfrmMain w;
        w.StartUpTimer->stop();
        w.show();
        try {
            connectWindow(w, QStringLiteral("zembrio"), QString::fromUtf8(passwordFile.readAll()),
                          QStringLiteral("zembrio_pg"));
            if (!measure(w, "PostgreSQL", QStringLiteral("select pg_sleep(30)"),
                         [](const QString &t) { return !isRunningText(t) && t.contains(QLatin1String("cancel")); }))
                status = 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "PostgreSQL: %s\n", e.what());
            status = 1;
        }
        w.close();
    }
    if (stopAfter)
        runScript(QStringLiteral("pg-stop"), setupDir);
    return status;
}
